#include <gtest/gtest.h>

#include "ui/MixerMonitorComponent.h"
#include "support/PixelChecks.h"
#include "support/TextInk.h"
#include "ui/Palette.h"
#include "ui/SlivverFonts.h"

#include <algorithm>
#include <cmath>

// The live output monitor on its own, 230 x 300: W = 202, n = 188, so 63 columns at
// x = 21, 24, .., 207 around the middle line at y 152.5, with its texts.

namespace
{
using slivver::testing::coloursMatch;
using slivver::testing::showsText;

constexpr int width = 230, height = 300;
constexpr float wellHeight = 137.0f;
constexpr int middle = 152;
const juce::Colour wellFill{ 0xff07131a };
const juce::Colour valueText{ 0xffe6f3f7 };

struct MonitorFixture : ::testing::Test
{
    MixerMonitorComponent monitor;

    MonitorFixture() { monitor.setSize (width, height); }

    juce::Image snapshot() { return monitor.createComponentSnapshot (monitor.getLocalBounds(), true, 1.0f); }

    /** Expected pixel of a column drawn in `colour` over the well at one of its two
        covered pixel columns (each covered to 80% by the 1.6-pixel line). */
    static juce::Colour columnPixel (juce::Colour colour)
    {
        return wellFill.interpolatedWith (colour.withAlpha ((juce::uint8) 255), 0.8f * 235.0f / 255.0f);
    }

    /** Half height of a column for a peak. */
    static float halfHeight (float peak)
    {
        return std::sqrt (std::min (peak, 1.0f)) * (wellHeight * 0.33f - 4.0f) + 1.0f;
    }
};

TEST_F (MonitorFixture, NothingPlayedShowsNoColumnsIdleAndNoPeak)
{
    const auto image = snapshot();

    // Above the middle line the well is plain, except for the three quarter lines.
    for (int x = 16; x < width - 16; ++x)
    {
        if (x != 64 && x != 115 && x != 165)
        {
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, middle - 20), wellFill, 2)) << x;
        }
    }

    EXPECT_FALSE (coloursMatch (image.getPixelAt (115, middle - 20), wellFill, 2));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (60, 14), Palette::accent, 2)); // accent bar

    EXPECT_TRUE (showsText (image, "IDLE", { 14, height - 36, width / 2, 20 }, makeSlivverBoldFont (12.0f),
                            juce::Justification::centredLeft, valueText));
    EXPECT_TRUE (showsText (image, "-- dB", { width - 92, height - 36, 76, 20 }, makeSlivverBoldFont (12.0f),
                            juce::Justification::centredRight, valueText));
    EXPECT_TRUE (showsText (image, "MIX BUS", { 13, 25, width - 26, 18 }, makeSlivverBoldFont (13.0f),
                            juce::Justification::centredLeft, juce::Colour (0xffebf4f7)));
    EXPECT_TRUE (showsText (image, "LIVE OUTPUT  /  2 s", { 13, 45, width - 26, 16 }, makeSlivverFont (10.0f),
                            juce::Justification::centredLeft, juce::Colour (0xff849eae)));
    EXPECT_TRUE (showsText (image, "NOW", { 14, height - 54, 48, 16 }, makeSlivverFont (10.0f),
                            juce::Justification::centredLeft, juce::Colour (0xff829fad)));
    EXPECT_TRUE (showsText (image, "PEAK", { width - 86, height - 54, 70, 16 }, makeSlivverFont (10.0f),
                            juce::Justification::centredRight, juce::Colour (0xff829fad)));
}

TEST_F (MonitorFixture, FullHistoryDrawsSixtyThreeColumns)
{
    std::fill (std::begin (monitor.peaks), std::end (monitor.peaks), 1.0f);
    std::fill (std::begin (monitor.colourCodes), std::end (monitor.colourCodes), (std::uint8_t) 1);
    const auto image = snapshot();
    const auto green = Palette::sourceColours[1];

    std::vector<int> columnStarts;
    bool inside = false;

    for (int x = 14; x < width - 14; ++x)
    {
        const bool column = coloursMatch (image.getPixelAt (x, middle - 20), columnPixel (green), 12);
        if (column && !inside)
            columnStarts.push_back (x);
        inside = column;
    }

    ASSERT_EQ (columnStarts.size(), 63u);
    for (size_t k = 0; k < columnStarts.size(); ++k)
        EXPECT_EQ (columnStarts[k], 20 + 3 * (int) k); // the line centred on x + 21 covers x + 20 and x + 21

    // A full-scale column reaches halfHeight above and below the middle, no further.
    const float half = halfHeight (1.0f);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (21, (int) (152.5f - half) + 2), columnPixel (green), 12));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (21, (int) (152.5f + half) - 2), columnPixel (green), 12));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (21, (int) (152.5f - half) - 3), wellFill, 2));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (21, (int) (152.5f + half) + 3), wellFill, 2));
}

struct ColumnCase
{
    const char* what;
    int bucket;
    float peak;
    std::uint8_t code;
    int columnX;           // pixel column checked
    juce::Colour expected; // transparent: no column
};

TEST_F (MonitorFixture, ColumnsTakeTheColourOfTheirLoudestBucket)
{
    // Column x covers buckets x * 256 / 188 .. (x + 3) * 256 / 188 - 1.
    const ColumnCase cases[] = {
        { "code 4 in the oldest column", 1, 0.8f, 4, 21, Palette::sourceColours[4] },
        { "silence code draws in the accent", 5, 0.5f, 255, 24, Palette::accent },
        { "code 12 wraps to entry 4", 9, 0.6f, 12, 27, Palette::sourceColours[4] },
        { "a peak of 0.001 draws nothing", 13, 0.001f, 3, 30, juce::Colour() },
        { "newest bucket at the right", 255, 0.9f, 6, 207, Palette::sourceColours[6] },
    };

    for (const auto& c : cases)
    {
        monitor.peaks[c.bucket] = c.peak;
        monitor.colourCodes[c.bucket] = c.code;
    }

    // A quieter bucket of another colour in the same column changes nothing, and of two
    // equal peaks the first decides.
    monitor.peaks[2] = 0.3f;
    monitor.colourCodes[2] = 0;
    monitor.peaks[3] = 0.8f;
    monitor.colourCodes[3] = 0;

    const auto image = snapshot();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pixel = image.getPixelAt (c.columnX, middle - 4);

        if (c.expected.isTransparent())
            EXPECT_TRUE (coloursMatch (pixel, wellFill, 2));
        else
            EXPECT_TRUE (coloursMatch (pixel, columnPixel (c.expected), 12));
    }

    // Column 0 is as tall as its 0.8 peak.
    const float half = halfHeight (0.8f);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (21, (int) (152.5f - half) - 3), wellFill, 2));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (21, (int) (152.5f - half) + 2),
                               columnPixel (Palette::sourceColours[4]), 12));
}

struct FooterCase
{
    int playingIndex;
    float recentPeak;
    const char* source;
    const char* peak;
};

TEST_F (MonitorFixture, FooterNamesThePlayingSourceAndThePeak)
{
    const FooterCase cases[] = {
        { 2, 0.5f, "SOURCE 03", "-6.0 dB" },  { 11, 1.0f, "SOURCE 12", "0.0 dB" },
        { 0, 2.0f, "SOURCE 01", "6.0 dB" },   { 31, 0.0001f, "SOURCE 32", "-- dB" },
        { -1, 0.00011f, "IDLE", "-79.2 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        monitor.playingIndex = c.playingIndex;
        monitor.recentPeak = c.recentPeak;
        const auto image = snapshot();

        EXPECT_TRUE (showsText (image, c.source, { 14, height - 36, width / 2, 20 },
                                makeSlivverBoldFont (12.0f), juce::Justification::centredLeft, valueText));
        EXPECT_TRUE (showsText (image, c.peak, { width - 92, height - 36, 76, 20 },
                                makeSlivverBoldFont (12.0f), juce::Justification::centredRight, valueText));
    }
}
} // namespace
