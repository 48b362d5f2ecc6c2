/*
 * Checks the source-analysis helpers: the onset hop size per sample rate, where findOnsetPosition
 * puts the first onset in hand-built bursts, and the fixed-size peak overview from
 * computeWaveformOverview. The buffers are zeros with stretches of constant magnitude whose sign
 * alternates with sample index.
 */
#include "sources/SourceAnalysis.h"

#include <gtest/gtest.h>

using namespace slivver;

namespace
{
juce::AudioBuffer<float> silence (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    return buffer;
}

void fill (juce::AudioBuffer<float>& buffer, int start, int count, float value)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = start; n < start + count; ++n)
            buffer.setSample (c, n, (n % 2 == 0) ? value : -value);
}
} // namespace

TEST (SourceAnalysis, OnsetHopIsTenMillisecondsAndAtLeastOne)
{
    // The hop is a hundredth of the rate, rounded down and never below one: 199 Hz still gives 1,
    // while 200 Hz gives 2.
    EXPECT_EQ (onsetHopSize (44100.0), 441);
    EXPECT_EQ (onsetHopSize (48000.0), 480);
    EXPECT_EQ (onsetHopSize (150.0), 1);
    EXPECT_EQ (onsetHopSize (199.0), 1);
    EXPECT_EQ (onsetHopSize (200.0), 2);
}

TEST (SourceAnalysis, SilenceGivesZeroOverviewAndOnset)
{
    const auto buffer = silence (2, 44100);
    const auto overview = computeWaveformOverview (buffer);
    ASSERT_EQ (overview.size(), (size_t) waveformOverviewSize);
    for (float value : overview)
        ASSERT_EQ (value, 0.0f);
    EXPECT_EQ (findOnsetPosition (buffer, 44100.0), 0.0);
}

TEST (SourceAnalysis, OnsetIsTheFirstOfTwoLoudFrames)
{
    constexpr double rate = 44100.0;
    constexpr int hop = 441;

    auto lone = silence (2, 44100);
    fill (lone, 30 * hop, hop, 0.9f); // exactly one frame: no loud follower
    EXPECT_EQ (findOnsetPosition (lone, rate), 0.0);

    auto burst = silence (2, 44100);
    fill (burst, 22050, 4410, 0.5f);
    // Expected results are a frame's start sample over 44100, which here is both the rate and the
    // length, so 22050 / 44100 gives 0.5.
    EXPECT_DOUBLE_EQ (findOnsetPosition (burst, rate), 0.5);

    // A quiet lead-in below 8% of the peak does not count; a level of 10% does.
    auto quietLead = silence (1, 44100);
    fill (quietLead, 0, 10000, 0.05f);
    fill (quietLead, 10000, 10000, 0.8f);
    // The loud part starts at sample 10000, inside frame 22 (samples 9702 to 10142), so that frame
    // is the onset; the 0.05 lead is only 6.25% of the 0.8 peak.
    EXPECT_DOUBLE_EQ (findOnsetPosition (quietLead, rate), (22 * hop) / 44100.0);

    auto leadAboveThreshold = silence (1, 44100);
    fill (leadAboveThreshold, 4410, 5000, 0.08f);
    fill (leadAboveThreshold, 10000, 10000, 0.8f);
    // 0.08 is 10% of 0.8, so the lead's first frame, 4410 / 441 = 10, is the onset.
    EXPECT_DOUBLE_EQ (findOnsetPosition (leadAboveThreshold, rate), 0.1);

    // Below the absolute floor of 0.003 nothing is an onset.
    auto whisper = silence (1, 44100);
    fill (whisper, 22050, 4410, 0.002f);
    EXPECT_EQ (findOnsetPosition (whisper, rate), 0.0);

    // The last frame needs no follower.
    auto atEnd = silence (1, 44100);
    fill (atEnd, 44100 - 100, 100, 0.5f);
    // Samples 44000 to 44099 lie in frame 99, the last of the 100 frames.
    EXPECT_DOUBLE_EQ (findOnsetPosition (atEnd, rate), (99 * hop) / 44100.0);

    EXPECT_EQ (findOnsetPosition (burst, 0.0), 0.0);
}

TEST (SourceAnalysis, OnsetAtOneSampleHopForVeryLowRates)
{
    auto buffer = silence (1, 300);
    fill (buffer, 150, 20, 0.5f);
    // At 150 Hz the hop is one sample, and a burst starting at sample 150 of 300 gives 0.5.
    EXPECT_DOUBLE_EQ (findOnsetPosition (buffer, 150.0), 0.5);
}

TEST (SourceAnalysis, OverviewTakesThePeakOfEachStretchOverAllChannels)
{
    // 8192 * 4 samples put four samples in each stretch, so sample 4k + j belongs to stretch k.
    auto buffer = silence (2, 8192 * 4);
    buffer.setSample (1, 4 * 100 + 3, -0.6f);  // second channel, negative
    buffer.setSample (0, 4 * 200, 1.7f);       // limited to 1
    buffer.setSample (0, 4 * 8191 + 3, 0.25f); // the very last sample
    const auto overview = computeWaveformOverview (buffer);
    EXPECT_FLOAT_EQ (overview[100], 0.6f);
    EXPECT_FLOAT_EQ (overview[200], 1.0f);
    EXPECT_FLOAT_EQ (overview[8191], 0.25f);
    EXPECT_EQ (overview[101], 0.0f);
}

TEST (SourceAnalysis, OverviewOfShortAudioLeavesEmptyStretchesAtZero)
{
    auto buffer = silence (1, 100);
    for (int n = 0; n < 100; ++n)
        buffer.setSample (0, n, 0.5f);
    const auto overview = computeWaveformOverview (buffer);
    ASSERT_EQ (overview.size(), 8192u);

    int filled = 0;
    for (int k = 0; k < 8192; ++k)
    {
        // Stretch k covers samples floor(k / 8192 * 100) up to floor((k + 1) / 8192 * 100) and is
        // empty when both agree.
        const int first = (int) ((double) k / 8192 * 100);
        const int end = (int) ((double) (k + 1) / 8192 * 100);
        EXPECT_EQ (overview[(size_t) k], end > first ? 0.5f : 0.0f) << k;
        filled += overview[(size_t) k] > 0.0f ? 1 : 0;
    }
    // Each of the 100 samples starts exactly one non-empty stretch.
    EXPECT_EQ (filled, 100);
}
