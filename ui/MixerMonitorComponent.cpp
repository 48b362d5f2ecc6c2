/*
 * Shows the last 256 buckets of output peaks as vertical bars, one column for every three pixels
 * of the well, each column coloured by its source code. showLevels stores the new data after
 * taking a snapshot of the old columns, then repaints only the bounding box of the columns that
 * changed, plus the footer row if its text changed. paint draws a cached background image, which
 * is rebuilt when the size or pixel scale changes, then the columns and the text. wellPixels,
 * wellHeight and barHalfHeight are shared by both paths, so the repaint areas match what paint
 * draws.
 */
#include "ui/MixerMonitorComponent.h"

#include "ui/Palette.h"
#include "ui/SlivverFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
// This count must match the 256-entry arrays in the class.
constexpr int numBuckets = 256;
// A column with no bucket above zero keeps this code, and paint draws such a column in the accent
// colour.
constexpr std::uint8_t noColour = 255;

const juce::Colour panelTop{ 0xff162731 };
const juce::Colour panelBottom{ 0xff0c1820 };
const juce::Colour panelOutline{ 0xff314d58 };
const juce::Colour titleText{ 0xffebf4f7 };
const juce::Colour captionText{ 0xff849eae };
const juce::Colour separator{ 0xff304650 };
const juce::Colour wellFill{ 0xff07131a };
const juce::Colour wellOutline{ 0xff2f4752 };
const juce::Colour footerText{ 0xff829fad };
const juce::Colour valueText{ 0xffe6f3f7 };
} // namespace

MixerMonitorComponent::MixerMonitorComponent() = default;
MixerMonitorComponent::~MixerMonitorComponent() = default;

float MixerMonitorComponent::wellHeight() const
{
    // The height is never below 40: 203 or less gives 40, and 300 gives 137.
    return (float) std::max (getHeight(), 203) - 163.0f;
}

float MixerMonitorComponent::barHalfHeight (float peak, float wellHeight)
{
    // The square-root scale lifts quiet peaks. With a well height of 137, a peak of 1 reaches
    // about 42.2 pixels and a peak of 0.25 reaches about 21.6.
    return std::sqrt (std::min (peak, 1.0f)) * (wellHeight * 0.33f - 4.0f) + 1.0f;
}

int MixerMonitorComponent::wellPixels() const
{
    // A width of 300 gives 258 pixels. Any width of 43 or less gives 1, so columnAt never divides
    // by zero.
    return std::max ((int) std::floor ((float) getWidth() - 28.0f), 15) - 14;
}

MixerMonitorComponent::Column MixerMonitorComponent::columnAt (int x, int n) const
{
    // For n = 258 and x = 0, the column covers buckets 0 and 1, since 768 / 258 = 2. A column
    // starts at peak 0, so only buckets louder than zero set its colour.
    const int b0 = x * numBuckets / n;
    const int b1 = std::min ((x + 3) * numBuckets / n, numBuckets);
    Column column{ 0.0f, noColour };

    for (int b = b0; b < b1; ++b)
    {
        if (peaks[b] > column.peak)
        {
            column.peak = peaks[b];
            column.code = colourCodes[b];
        }
    }

    return column;
}

juce::String MixerMonitorComponent::sourceText() const
{
    // The source number is 1-based and two digits wide: index 0 reads "SOURCE 01". A negative
    // index reads IDLE.
    return playingIndex < 0 ? juce::String ("IDLE")
                            : "SOURCE " + juce::String (playingIndex + 1).paddedLeft ('0', 2);
}

juce::String MixerMonitorComponent::peakText() const
{
    // A peak above 0.0001, which is -80 dB, is shown with one decimal place: 0.5 reads "-6.0 dB".
    return recentPeak > 0.0001f
               ? juce::String (std::max (20.0f * std::log10 (recentPeak), -100.0f), 1) + " dB"
               : juce::String ("-- dB");
}

void MixerMonitorComponent::showLevels (const float* newPeaks, const std::uint8_t* newCodes,
                                        float newRecentPeak, int newPlayingIndex)
{
    // The old columns must be captured before the arrays are overwritten, using the same pixel
    // count that will be used to compare them.
    const int n = wellPixels();

    // The columns as drawn now, then as they will be drawn.
    std::vector<Column> before;
    before.reserve ((size_t) (n / 3 + 1));

    for (int x = 0; x < n; x += 3)
        before.push_back (columnAt (x, n));

    const auto textBefore = sourceText() + "|" + peakText();

    // Exactly 256 values are read from each pointer.
    std::copy (newPeaks, newPeaks + numBuckets, peaks);
    std::copy (newCodes, newCodes + numBuckets, colourCodes);
    recentPeak = newRecentPeak;
    playingIndex = newPlayingIndex;

    // The columns that changed, and how far from the middle line their bars reach,
    // before or now.
    const float H = wellHeight();
    int first = -1, last = -1;
    float reach = 0.0f;

    for (int x = 0, k = 0; x < n; x += 3, ++k)
    {
        const auto now = columnAt (x, n);
        const auto& was = before[(size_t) k];
        const bool drawnNow = now.peak > 0.001f, drawnBefore = was.peak > 0.001f;

        // A column counts as changed if it appears, disappears, or stays visible with a new peak
        // or colour. Changes among columns that stay hidden cause no repaint.
        if (drawnNow != drawnBefore || (drawnNow && (now.peak != was.peak || now.code != was.code)))
        {
            first = first < 0 ? x : first;
            last = x;
            reach = std::max ({ reach, drawnNow ? barHalfHeight (now.peak, H) : 0.0f,
                                drawnBefore ? barHalfHeight (was.peak, H) : 0.0f });
        }
    }

    // A column is a bar 1.6 pixels wide centred 21 pixels in. The monitor draws images,
    // rectangles and text but no paths, so its columns repaint as they are.
    if (first >= 0)
    {
        const float mid = 84.0f + H / 2.0f;
        // The bars are 1.6 pixels wide and centred 21 pixels in, so each one spans x + 20.2 to x +
        // 21.8. The height covers the tallest bar, old or new.
        repaint (juce::Rectangle<float>::leftTopRightBottom ((float) first + 20.2f, mid - reach,
                                                             (float) last + 21.8f, mid + reach)
                     .getSmallestIntegerContainer()
                     .expanded (1));
    }

    if (sourceText() + "|" + peakText() != textBefore)
        repaint (0, getHeight() - 37, getWidth(), 22);
}

void MixerMonitorComponent::paintBackground (juce::Graphics& g) const
{
    const int w = getWidth();
    const int h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;

    // The panel is inset 2 pixels and its size is floored at zero for tiny bounds.
    const juce::Rectangle<float> a (2.0f, 2.0f, (float) std::max (w - 4, 0), (float) std::max (h - 4, 0));
    g.setGradientFill (
        juce::ColourGradient (panelTop, a.getX(), a.getY(), panelBottom, a.getRight(), a.getBottom(), false));
    g.fillRoundedRectangle (a, 8.0f);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (a, 8.0f, 1.0f);
    g.setColour (Palette::accent);
    g.fillRoundedRectangle ({ 14.0f, 13.0f, fw - 28.0f, 3.0f }, 1.5f);

    g.setColour (titleText);
    g.setFont (makeSlivverBoldFont (13.0f));
    g.drawText ("MIX BUS", juce::Rectangle<float> (13.0f, 25.0f, fw - 26.0f, 18.0f),
                juce::Justification::centredLeft, true);
    g.setColour (captionText);
    g.setFont (makeSlivverFont (10.0f));
    g.drawText ("LIVE OUTPUT  /  2 s", juce::Rectangle<float> (13.0f, 45.0f, fw - 26.0f, 16.0f),
                juce::Justification::centredLeft, true);
    g.setColour (separator);
    g.drawLine (12.0f, 69.0f, fw - 12.0f, 69.0f, 1.0f);

    // The well holding the column graph, centred on its middle line.
    const float W = fw - 28.0f;
    // This must match wellHeight, which paint and showLevels use.
    const float H = (float) std::max (h, 203) - 163.0f;
    const juce::Rectangle<float> well (14.0f, 84.0f, W, H);
    g.setColour (wellFill);
    g.fillRoundedRectangle (well, 6.0f);
    g.setColour (wellOutline);
    g.drawRoundedRectangle (well, 6.0f, 1.0f);
    const float mid = 84.0f + H / 2.0f;

    // The middle line is drawn only when the well is wider than its 6-pixel side insets.
    if (W > 12.0f)
    {
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x26));
        g.fillRect (20.0f, std::floor (mid), W - 12.0f, 1.0f);
    }

    if (H > 14.0f)
    {
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x17));

        // These are three vertical guides at a quarter, a half and three quarters of the well.
        for (int k = 1; k <= 3; ++k)
            g.fillRect (std::floor (14.0f + W * (float) k / 4.0f), 91.0f, 1.0f, H - 14.0f);
    }

    g.setColour (separator);
    g.drawLine (14.0f, fh - 65.0f, fw - 14.0f, fh - 65.0f, 1.0f);

    g.setColour (footerText);
    g.setFont (makeSlivverFont (10.0f));
    g.drawText ("NOW", juce::Rectangle<float> (14.0f, fh - 54.0f, 48.0f, 16.0f),
                juce::Justification::centredLeft, true);
    g.drawText ("PEAK", juce::Rectangle<float> (fw - 86.0f, fh - 54.0f, 70.0f, 16.0f),
                juce::Justification::centredRight, true);
}

void MixerMonitorComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;

    if (w <= 0 || h <= 0)
        return;

    // The cache is drawn at physical pixel resolution, so it stays sharp on scaled displays.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto imageBounds = getLocalBounds() * scale;

    // The image is rebuilt only when it is missing or when the size or scale has changed since the
    // last build.
    if (background.isNull() || background.getBounds() != imageBounds || backgroundScale != scale)
    {
        background = juce::Image (juce::Image::ARGB, std::max (1, imageBounds.getWidth()),
                                  std::max (1, imageBounds.getHeight()), true);
        backgroundScale = scale;
        juce::Graphics imageGraphics (background);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (imageGraphics);
    }

    // The image is drawn scaled back to the component's logical size.
    g.drawImageTransformed (background,
                            juce::AffineTransform::scale (fw / (float) background.getWidth(),
                                                          fh / (float) background.getHeight()),
                            false);

    const float H = (float) std::max (h, 203) - 163.0f;
    const float mid = 84.0f + H / 2.0f;

    // One column per three pixels, each the loudest of the buckets it covers; the
    // newest bucket is at the right.
    const int n = wellPixels();

    for (int x = 0; x < n; x += 3)
    {
        const auto [peak, code] = columnAt (x, n);

        // Writing the test as !(peak > 0.001) also skips a NaN peak.
        if (!(peak > 0.001f))
            continue;

        // The code is masked to its low three bits before it picks a source colour.
        const auto columnColour = (code == noColour ? Palette::accent : Palette::sourceColours[code & 7])
                                      .withAlpha ((juce::uint8) 0xeb);
        const float half = barHalfHeight (peak, H);
        // A vertical line 1.6 pixels thick, filled as the rectangle it covers (much
        // cheaper than stroking a path for each of up to a few hundred columns).
        g.setColour (columnColour);
        g.fillRect (juce::Rectangle<float> ((float) x + 21.0f - 0.8f, mid - half, 1.6f, 2.0f * half));
    }

    const auto source = sourceText();
    const auto peakValue = peakText();
    g.setColour (valueText);
    g.setFont (makeSlivverBoldFont (12.0f));
    // The source text has half the width and the peak value takes the right-hand 76 pixels. These
    // are the rows that showLevels repaints.
    g.drawText (source, juce::Rectangle<float> (14.0f, fh - 36.0f, (float) (w / 2), 20.0f),
                juce::Justification::centredLeft, true);
    g.drawText (peakValue, juce::Rectangle<float> (fw - 92.0f, fh - 36.0f, 76.0f, 20.0f),
                juce::Justification::centredRight, true);
}
