/*
 * Paints the sources page's live output strip from the processor's monitor ring and reports which
 * pixels that painting can change. takeSnapshot copies the newest numBuckets peaks and colour
 * codes out of the shared taps, oldest first. paintOutputStrip and readOutputStripLevels both
 * start from that copy. readOutputStripLevels turns quiet buckets into silence without a colour,
 * so buckets the painter would skip compare equal whatever they hold. stripBox places every shape,
 * and outputStripLiveArea uses it to bound the strip for partial repaints.
 */
#include "ui/OutputStripPainter.h"

#include "engine/SlivverAudioProcessor.h"
#include "ui/Palette.h"
#include "ui/PaintHelpers.h"
#include "ui/SlivverFonts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int numBuckets = slivver::OutputAnalysisTaps::numMonitorBuckets;
constexpr std::uint8_t noColour = slivver::OutputAnalysisTaps::noColour;
// Peaks at or below this count as silent: they draw no bar and give no activity colour.
constexpr float silence = 0.001f;

struct MonitorSnapshot
{
    std::array<float, numBuckets> peaks;
    std::array<std::uint8_t, numBuckets> codes;
};

/** The newest 256 buckets, oldest first; buckets never written read as silence. */
void takeSnapshot (const slivver::OutputAnalysisTaps& taps, MonitorSnapshot& snapshot)
{
    // n is the total count of buckets written so far; the newest bucket sits in slot (n - 1) %
    // numBuckets.
    const auto n = taps.monitorWriteIndex.load (std::memory_order_acquire);

    for (int j = 0; j < numBuckets; ++j)
    {
        // Position j holds the bucket written numBuckets - j writes ago, so fewer writes than that
        // means it was never written. With 256 buckets and n = 10, positions 0..245 read as
        // silence and 246..255 take slots 0..9.
        if (n < (std::uint64_t) (numBuckets - j))
        {
            snapshot.peaks[(size_t) j] = 0.0f;
            snapshot.codes[(size_t) j] = noColour;
            continue;
        }

        // n - numBuckets may wrap for small n, but adding j brings the unsigned value back to n -
        // (numBuckets - j), which the check above keeps non-negative.
        const auto index = (size_t) ((n - (std::uint64_t) numBuckets + (std::uint64_t) j) % numBuckets);
        snapshot.peaks[(size_t) j] = taps.monitorPeaks[index].load (std::memory_order_relaxed);
        snapshot.codes[(size_t) j] = taps.monitorColours[index].load (std::memory_order_relaxed);
    }
}

// With no notes held the light is a dim accent. Otherwise it takes the colour of the newest
// audible bucket whose code is below 128, falling back to the accent, at alpha 0.68 + 0.27 * pulse
// (0.95 at pulse 1).
juce::Colour activityColour (const SlivverAudioProcessor& processor, const MonitorSnapshot& snapshot,
                             float pulse)
{
    if (!processor.notesHeld.load (std::memory_order_relaxed))
        return withAlphaFraction (Palette::accent, 0.38f);

    auto colour = Palette::accent;

    for (int j = numBuckets - 1; j >= 0; --j)
    {
        if (snapshot.peaks[(size_t) j] > silence && snapshot.codes[(size_t) j] < 128)
        {
            colour = Palette::sourceColours[snapshot.codes[(size_t) j] % 8];
            break;
        }
    }

    return withAlphaFraction (colour, 0.68f + 0.27f * pulse);
}
/** The strip's box: left, top and width. */
struct StripBox
{
    float sx, sy, sw;
};

// Width example: with x0 = 0 and right = 700, sw = 700 + 60 - 468 = 292. A narrow column gives a
// negative width, which the callers clamp.
StripBox stripBox (const OutputStripGeometry& geometry)
{
    return { geometry.x0 + 204.0f, geometry.layoutHeight - 206.0f,
             (geometry.right - geometry.x0 + 60.0f) - 468.0f };
}
} // namespace

// Reads the same snapshot that paintOutputStrip draws, so a caller can compare two results to
// decide whether the strip needs repainting.
OutputStripLevels readOutputStripLevels (const slivver::OutputAnalysisTaps& taps)
{
    MonitorSnapshot snapshot;
    takeSnapshot (taps, snapshot);

    OutputStripLevels levels;

    for (size_t j = 0; j < (size_t) numBuckets; ++j)
    {
        // Not "peak > silence" negated: a NaN peak stays as it is and compares unequal.
        if (snapshot.peaks[j] <= silence)
        {
            levels.peaks[j] = 0.0f;
            levels.codes[j] = noColour;
        }
        else
        {
            levels.peaks[j] = snapshot.peaks[j];
            levels.codes[j] = snapshot.codes[j];
        }
    }

    return levels;
}

juce::Rectangle<int> outputStripLiveArea (const OutputStripGeometry& geometry)
{
    const auto [sx, sy, sw] = stripBox (geometry);

    // The peak bars start 102 pixels in and may pass a very narrow strip's edge.
    const auto box = juce::Rectangle<float> (sx, sy, std::max (0.0f, sw), 36.0f);
    // cols is at least 1, so the bars always take at least one pixel column; the bar area keeps
    // that width even when sw - 111 is below 1.
    const auto bars = juce::Rectangle<float> (sx + 102.0f, sy, std::max (1.0f, sw - 111.0f) + 1.0f, 36.0f);
    // The union covers bars that run past a narrow strip's right edge. The one-pixel margin takes
    // in outline edges that fall between pixels.
    return box.getUnion (bars).getSmallestIntegerContainer().expanded (1);
}

void paintOutputStrip (juce::Graphics& g, const SlivverAudioProcessor& processor,
                       const OutputStripGeometry& geometry, TextPainter& text)
{
    const float x0 = geometry.x0;
    const float R = geometry.right;
    const float ch = geometry.layoutHeight;

    g.setColour (paintcolours::stripSeparator);
    g.drawLine (x0 + 1.0f, ch - 215.0f, R - 1.0f, ch - 215.0f, 1.0f);

    const auto [sx, sy, sw] = stripBox (geometry);

    g.setColour (paintcolours::stripFill);
    g.fillRoundedRectangle (sx, sy, sw, 36.0f, 7.0f);
    g.setColour (paintcolours::stripOutline);
    g.drawRoundedRectangle (sx + 0.5f, sy + 0.5f, std::max (0.0f, sw - 1.0f), 35.0f, 7.0f, 1.0f);

    MonitorSnapshot snapshot;
    takeSnapshot (processor.analysisTaps, snapshot);

    g.setColour (activityColour (processor, snapshot, geometry.pulse));
    g.fillEllipse (sx + 9.0f, sy + 15.5f, 5.0f, 5.0f);

    text.draw ("MANGLE OUT", { truncated (sx + 19.0f), truncated (sy + 7.0f), 72.0f, 22.0f },
               makeSlivverBoldFont (10.0f), Palette::textMuted, juce::Justification::centredLeft);

    g.setColour (paintcolours::stripOutline);
    g.fillRect (juce::Rectangle<float> (truncated (sx + 93.0f), sy + 7.0f, 1.0f, 22.0f));

    const float gx = sx + 102.0f;
    const float gw = std::max (0.0f, sw - 111.0f);
    // A faint centre line at the bars' axis, sy + 18, plus three fainter dividers at the quarter
    // points of the bar area.
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x2b));
    g.fillRect (juce::Rectangle<float> (gx, truncated (sy + 18.0f), gw, 1.0f));
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x17));

    for (int k = 1; k <= 3; ++k)
        g.fillRect (juce::Rectangle<float> (gx + (float) k * gw / 4.0f, sy + 5.0f, 1.0f, 26.0f));

    // One column per whole pixel of bar width, at least one.
    const int cols = std::max (1, (int) gw);
    const float left = truncated (gx);

    for (int i = 0; i < cols; ++i)
    {
        // Column i takes buckets [a, b). With 256 buckets and 100 columns, column 0 takes 0..1 and
        // column 1 takes 2..4. When columns outnumber buckets, b is raised to a + 1, so every
        // column shows one bucket.
        const int a = (int) ((long long) i * numBuckets / cols);
        const int b =
            std::min (numBuckets, std::max ((int) ((long long) (i + 1) * numBuckets / cols), a + 1));

        float peak = 0.0f;
        std::uint8_t code = noColour;

        for (int j = a; j < b; ++j)
        {
            // Only a strictly larger peak takes over, so the first entry to reach it keeps its code.
            if (j == a || snapshot.peaks[(size_t) j] > peak)
            {
                peak = snapshot.peaks[(size_t) j];
                code = snapshot.codes[(size_t) j];
            }
        }

        if (peak <= silence)
            continue;

        // Codes of 128 or more take the accent instead of a source colour.
        const auto colour = code < 128 ? Palette::sourceColours[code % 8] : Palette::accent;
        // The square root lifts quiet peaks. A peak of 0.25 gives half = 1 + 15 * 0.5 = 8.5, a
        // 17-pixel bar centred on sy + 18. Peaks at or above 1 give 16, which spans sy + 2 to sy +
        // 34, inside the 36-pixel strip.
        const float half = 1.0f + 15.0f * std::sqrt (std::min (peak, 1.0f));
        g.setColour (colour.withAlpha ((juce::uint8) 0xe0));
        g.fillRect (juce::Rectangle<float> (left + (float) i, sy + 18.0f - half, 1.0f, 2.0f * half));
    }
}
