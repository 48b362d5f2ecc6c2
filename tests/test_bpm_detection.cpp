/*
 * Tests detectBpmFromAudio on synthetic drum loops at several tempos and sample rates. It also
 * covers inputs that must give 0 (no rhythm, too little audio, no channels, no valid sample rate)
 * and a five-minute file of which only the first ninety seconds decide the tempo. Three helper
 * rules in bpmrules are tested separately: tempo rounding, half-tempo correction and parabolic
 * peak refinement. Each detected tempo is printed and recorded as a test property, so values
 * inside the tolerance still appear in the log.
 */
#include "sources/BpmDetection.h"
#include "support/SourceFixtures.h"

#include <gtest/gtest.h>

#include <iostream>

using slivver::detectBpmFromAudio;
namespace rules = slivver::bpmrules;
namespace fixtures = slivver::testing;

namespace
{
struct TempoCase
{
    double bpm;
    double sampleRate;
    double tolerance; // 0: must be exact
};

class DrumPatternTempo : public ::testing::TestWithParam<TempoCase>
{
};
} // namespace

TEST_P (DrumPatternTempo, DetectsThePatternsTempo)
{
    const auto& c = GetParam();
    // Twelve seconds of pattern with the default seed, so each case analyses the same audio in
    // every run.
    const auto pattern = fixtures::synthesizeDrumPattern (c.bpm, 12.0, c.sampleRate, 2);
    const double detected = detectBpmFromAudio (pattern, c.sampleRate);

    std::cout << "[ tempo    ] " << c.bpm << " BPM at " << c.sampleRate << " Hz -> " << detected << std::endl;
    RecordProperty ("detected", juce::String (detected).toStdString());

    // 120 and 128 BPM must come out as whole numbers exactly, which relies on the rounding rule
    // tested below.
    if (c.tolerance == 0.0)
        EXPECT_EQ (detected, c.bpm);
    else
        EXPECT_NEAR (detected, c.bpm, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (
    Patterns, DrumPatternTempo,
    ::testing::Values (TempoCase{ 90.0, 44100.0, 0.5 }, TempoCase{ 100.0, 44100.0, 0.5 },
                       TempoCase{ 120.0, 44100.0, 0.0 }, TempoCase{ 128.0, 44100.0, 0.0 },
                       TempoCase{ 140.0, 44100.0, 0.5 }, TempoCase{ 174.0, 44100.0, 0.5 },
                       TempoCase{ 120.0, 48000.0, 0.0 }, TempoCase{ 128.0, 48000.0, 0.0 }),
    [] (const ::testing::TestParamInfo<TempoCase>& info)
    {
        // Names such as "120bpm_44100Hz"; the sample rate is included because the same tempo
        // appears at two rates and the names must be unique.
        return std::to_string ((int) info.param.bpm) + "bpm_" + std::to_string ((int) info.param.sampleRate) +
               "Hz";
    });

TEST (BpmDetection, ReturnsZeroWithoutARhythm)
{
    constexpr double rate = 44100.0;

    juce::AudioBuffer<float> silence (2, (int) (10 * rate));
    silence.clear();
    EXPECT_EQ (detectBpmFromAudio (silence, rate), 0.0);

    // 689.0625 Hz puts exactly four cycles in every 256-sample hop, so every frame
    // holds the same energy and the onset curve is flat.
    const auto tone = fixtures::makeSine (rate * 4.0 / 256.0, 10.0, rate, 2);
    EXPECT_EQ (detectBpmFromAudio (tone, rate), 0.0);

    juce::AudioBuffer<float> noChannels (0, (int) (10 * rate));
    EXPECT_EQ (detectBpmFromAudio (noChannels, rate), 0.0);
}

TEST (BpmDetection, ReturnsZeroForShortInputOrNoSampleRate)
{
    constexpr double rate = 44100.0;
    // Just under three seconds of an otherwise detectable pattern gives 0.
    const auto shortPattern = fixtures::synthesizeDrumPattern (120.0, 2.99, rate, 2);
    EXPECT_EQ (detectBpmFromAudio (shortPattern, rate), 0.0);

    const auto pattern = fixtures::synthesizeDrumPattern (120.0, 8.0, rate, 2);
    // A zero or negative sample rate gives 0 even for a valid eight-second pattern.
    EXPECT_EQ (detectBpmFromAudio (pattern, 0.0), 0.0);
    EXPECT_EQ (detectBpmFromAudio (pattern, -44100.0), 0.0);

    // Three seconds at a very low rate are fewer than the 8960 samples analysed at least.
    const auto lowRate = fixtures::synthesizeDrumPattern (120.0, 4.0, 2000.0, 1);
    EXPECT_EQ (detectBpmFromAudio (lowRate, 2000.0), 0.0);
}

TEST (BpmDetection, AnalysesOnlyTheFirstNinetySeconds)
{
    constexpr double rate = 44100.0;
    // Different tempos and seeds: 90 s at 120 BPM followed by 210 s at 93 BPM, five minutes in
    // all.
    const auto first = fixtures::synthesizeDrumPattern (120.0, 90.0, rate, 1, 3);
    const auto rest = fixtures::synthesizeDrumPattern (93.0, 210.0, rate, 1, 4);

    juce::AudioBuffer<float> fiveMinutes (1, first.getNumSamples() + rest.getNumSamples());
    fiveMinutes.copyFrom (0, 0, first, 0, 0, first.getNumSamples());
    fiveMinutes.copyFrom (0, first.getNumSamples(), rest, 0, 0, rest.getNumSamples());

    const double whole = detectBpmFromAudio (fiveMinutes, rate);
    // The whole file must read the same as its first ninety seconds alone, so nothing after that
    // point affects the result.
    EXPECT_EQ (whole, detectBpmFromAudio (first, rate));
    EXPECT_EQ (whole, 120.0);
    EXPECT_EQ (detectBpmFromAudio (rest, rate), 93.0); // the tail alone would read differently
}

TEST (BpmRules, RoundingSnapsNearWholeNumbersOnly)
{
    // Values 0.14 or less from a whole number snap to it (119.86 gives 120); 0.15 and 0.16 away
    // keep one decimal (100.15 gives 100.2, 119.84 gives 119.8).
    const std::pair<double, double> cases[] = {
        { 127.93, 128.0 }, { 93.46, 93.5 },   { 120.0, 120.0 }, { 119.86, 120.0 },
        { 119.84, 119.8 }, { 100.15, 100.2 }, { 99.95, 100.0 }, { 174.049, 174.0 },
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_DOUBLE_EQ (rules::roundTempo (raw), expected) << "raw " << raw;
}

TEST (BpmRules, HalfTempoCorrection)
{
    // 100 doubles with 0.8 or 0.72 against 1.0 but not with 0.7. At equal values, 140 and 135 stay
    // while 134.9 doubles to 269.8, so doubling applies only below 135.
    EXPECT_EQ (rules::correctHalfTempo (100.0, 0.8, 1.0), 200.0);
    EXPECT_EQ (rules::correctHalfTempo (100.0, 0.72, 1.0), 200.0);
    EXPECT_EQ (rules::correctHalfTempo (100.0, 0.7, 1.0), 100.0);
    EXPECT_EQ (rules::correctHalfTempo (140.0, 1.0, 1.0), 140.0);
    EXPECT_EQ (rules::correctHalfTempo (135.0, 1.0, 1.0), 135.0);
    EXPECT_EQ (rules::correctHalfTempo (134.9, 1.0, 1.0), 269.8);
}

TEST (BpmRules, ParabolaRefinement)
{
    EXPECT_DOUBLE_EQ (rules::parabolaPeakOffset (0.5, 1.0, 0.5), 0.0);
    // Peak of the parabola through (-1, 0.6), (0, 1), (1, 0.8): offset 0.1 / 0.6.
    EXPECT_NEAR (rules::parabolaPeakOffset (0.6, 1.0, 0.8), 0.5 * (0.6 - 0.8) / (0.6 - 2.0 + 0.8), 1e-12);
    EXPECT_DOUBLE_EQ (rules::parabolaPeakOffset (0.0, 0.0, 0.0), 0.0);  // flat
    EXPECT_DOUBLE_EQ (rules::parabolaPeakOffset (1.0, 0.5, 0.0), 0.0);  // a straight line
    // The raw formula gives 0.5 × (0 − 1) / (0 − 0.2 + 1) = −0.625, which is limited to −0.5; for
    // the straight line above, the denominator 1 − 1 + 0 is zero, so the offset is 0.
    EXPECT_DOUBLE_EQ (rules::parabolaPeakOffset (0.0, 0.1, 1.0), -0.5); // limited
    EXPECT_DOUBLE_EQ (rules::parabolaPeakOffset (1.0, 0.1, 0.0), 0.5);  // limited
}
