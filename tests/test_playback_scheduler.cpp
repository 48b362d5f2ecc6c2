/*
 * Checks the slice scheduler's pure functions and the per-sample slice renderer against
 * hand-computed numbers. The source-choice tests pass arrays of weighted entries and a seeded
 * juce::Random to the choosers. The slice set-up tests replay the expected draws on a second
 * generator with the same seed, so the order and number of draws is part of what is checked. The
 * rendering tests call the interpolator and envelopes directly. They then drive renderSliceSample
 * with a cursor whose position and gate variables the call advances in place.
 */
#include "engine/SliceRenderer.h"
#include "engine/SliceScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace slivver;
using namespace slivver::scheduler;

namespace
{
// These numbers give a read increment of 0.91875 (44100 / 48000) and a 12000-sample gate, because
// half a beat at 120 BPM is 0.25 s at 48 kHz. They also give a 14700-sample source grid, because
// half a beat at 90 BPM is 1/3 s at 44.1 kHz.
SliceRequest exampleRequest()
{
    // "1/8" at 120 BPM and 48 kHz; a 90 BPM source at 44.1 kHz, ten seconds long.
    SliceRequest request;
    request.numSamples = 441000;
    request.sourceRate = 44100.0;
    request.sourceBpm = 90.0;
    request.hostRate = 48000.0;
    request.tempo = 120.0;
    request.chopBeats = 0.5;
    // The onset sits at 5 % of 441000 samples, which is 22050. The tests below anchor the slice
    // grid there.
    request.onsetPosition = 0.05;
    return request;
}
} // namespace

//==============================================================================
TEST (SourceChoice, WeightsDecideAndZeroWeightsAreNeverChosen)
{
    juce::Random random (99);
    // An entry with either flag false is never chosen, whatever its weight, and neither is one
    // with zero weight. Only indices 0 and 2 can win, in a 75 : 25 ratio.
    const SourceWeight sources[] = { { true, true, 75.0 },
                                     { true, true, 0.0 },
                                     { true, true, 25.0 },
                                     { false, true, 100.0 },
                                     { true, false, 100.0 } };
    int counts[5] = {};
    for (int n = 0; n < 20000; ++n)
        ++counts[chooseRandomModeSource (sources, 5, random)];

    EXPECT_EQ (counts[1], 0);
    EXPECT_EQ (counts[3], 0);
    EXPECT_EQ (counts[4], 0);
    // 75 / 25 = 3, and 20000 draws keep the sampled ratio within 0.2 of that.
    EXPECT_NEAR ((double) counts[0] / counts[2], 3.0, 0.2);
}

TEST (SourceChoice, NothingPlayableMeansNoSourceWithoutADraw)
{
    const SourceWeight none[] = { { true, true, 0.0 }, { false, true, 50.0 }, { true, false, 50.0 } };
    // Both generators share one seed. If the choosers consumed no numbers, the next draws from the
    // two agree.
    juce::Random random (5), untouched (5);
    EXPECT_EQ (chooseRandomModeSource (none, 3, random), noSource);
    EXPECT_EQ (chooseRandomModeSource (none, 0, random), noSource);
    // A playing index of -1 means nothing is playing yet.
    EXPECT_EQ (chooseSequentialSource (none, 3, -1, random), noSource);
    EXPECT_EQ (random.nextInt (1000000), untouched.nextInt (1000000));
}

TEST (SourceChoice, SequentialAlternatesTwoAndRepeatsOne)
{
    juce::Random random (3);
    const SourceWeight two[] = { { true, true, 100.0 }, { true, true, 10.0 } };
    int playing = -1;
    for (int n = 0; n < 50; ++n)
    {
        // With two playable sources the sequential chooser never returns the one that is playing,
        // so it alternates despite the 100 : 10 weights.
        const int next = chooseSequentialSource (two, 2, playing, random);
        ASSERT_NE (next, playing);
        ASSERT_TRUE (next == 0 || next == 1);
        playing = next;
    }

    // Only index 1 is playable: index 0 has a false flag and index 2 has zero weight. So index 1
    // is returned even though it is the one playing.
    const SourceWeight one[] = { { true, false, 100.0 }, { true, true, 100.0 }, { true, true, 0.0 } };
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (chooseSequentialSource (one, 3, 1, random), 1);
}

TEST (SourceChoice, RepeatDrawFollowsThePercentage)
{
    juce::Random random (8);
    int hits = 0;
    for (int n = 0; n < 10000; ++n)
        hits += drawRepeat (30.0, random) ? 1 : 0;
    EXPECT_NEAR (hits / 10000.0, 0.3, 0.02);

    // A percentage above 100 makes a repeat certain every time.
    for (int n = 0; n < 100; ++n)
        EXPECT_TRUE (drawRepeat (150.0, random));
}

//==============================================================================
TEST (RandomSlice, WorkedExampleLandsOnTheSourceGrid)
{
    const auto request = exampleRequest();
    // This is the onset in samples, 22050. Every slice start must lie a whole number of
    // 14700-sample grid steps from it.
    const double anchor = 0.05 * 441000;
    juce::Random random (1337);
    std::set<long> gridSteps;

    for (int n = 0; n < 200; ++n)
    {
        const auto setup = setUpRandomSlice (request, random);
        // The slice covers 12000 host samples times 0.91875, which is 11025 source samples. With
        // no transposition or stretch the pitch ratio stays 1.
        EXPECT_DOUBLE_EQ (setup.readIncrement, 0.91875);
        EXPECT_DOUBLE_EQ (setup.sliceEnd - setup.sliceStart, 11025.0);
        EXPECT_DOUBLE_EQ (setup.pitchRatio, 1.0);
        EXPECT_DOUBLE_EQ (setup.gateLength, 12000.0);

        const double steps = (setup.sliceStart - anchor) / 14700.0;
        ASSERT_NEAR (steps, std::round (steps), 1.0e-9);
        gridSteps.insert (std::lround (steps));
        EXPECT_GE (setup.sliceStart, 0.0);
        EXPECT_LE (setup.sliceEnd, 441000.0 - 1.0);
    }
    // Step k = -1 gives a start of 7350, while k = -2 would be negative. So the grid reaches
    // exactly one step before the onset.
    EXPECT_EQ (*gridSteps.begin(), -1); // the onset is not the region's start
    // k runs from -1 up to floor((441000 - 1 - 11025 - 22050) / 14700) = 27, which is 29
    // positions. 200 draws should reach more than 20 of them.
    EXPECT_GT (gridSteps.size(), 20u);
}

TEST (RandomSlice, DrawsAreMadeInTheStatedOrder)
{
    auto request = exampleRequest();
    request.pitchRange = 5.0;
    request.stretch = 100.0;
    request.reverse = 100.0;

    // mirror replays, one by one and in the same order, the draws the scheduler is expected to
    // make.
    juce::Random random (42), mirror (42);
    const auto setup = setUpRandomSlice (request, random);

    // Transposition is drawn first: nextInt(11) - 5 gives -5..5 for a pitch range of 5.
    const int semitones = mirror.nextInt (11) - 5;
    // One double is consumed between the transposition and the speed choice, and another after the
    // start. Their values are not compared, but they must be drawn.
    mirror.nextDouble();
    const double speed = mirror.nextBool() ? 0.5 : 2.0;
    // (0 - 22050) / 14700 = -1.5, and its ceiling is -1. That is the lowest step that keeps the
    // start at or above 0.
    const double kMin = std::ceil ((0.0 - 22050.0) / 14700.0);
    // The slice length is the gate times the speed times the rate ratio: 5512.5 samples at half
    // speed and 22050 at double speed.
    const double sliceLength = 12000.0 * speed * 0.91875;
    // This is the highest step whose slice still ends before the last sample. The start is then
    // drawn uniformly from kMin to kMax.
    const double kMax = std::floor ((441000.0 - 1.0 - sliceLength - 22050.0) / 14700.0);
    const double start = 22050.0 + (kMin + mirror.nextInt ((int) (kMax - kMin + 1))) * 14700.0;
    mirror.nextDouble();

    EXPECT_EQ (setup.semitones, semitones);
    EXPECT_EQ (setup.speed, speed);
    EXPECT_DOUBLE_EQ (setup.sliceStart, start);
    EXPECT_TRUE (setup.reversed);
    // A reversed slice reads backward with a negated increment, starting one sample before the
    // slice end.
    EXPECT_DOUBLE_EQ (setup.readPosition, setup.sliceEnd - 1.0);
    EXPECT_DOUBLE_EQ (setup.readIncrement, -speed * 0.91875);
    // The pitch ratio divides the speed back out. For example, +3 semitones at double speed gives
    // 2^(3/12) / 2 ≈ 0.595.
    EXPECT_DOUBLE_EQ (setup.pitchRatio, std::pow (2.0, semitones / 12.0) / speed);
    // If the scheduler drew even one number more or fewer than the mirror, these values would
    // differ.
    EXPECT_EQ (random.nextInt (1 << 30), mirror.nextInt (1 << 30)) << "the generators drifted apart";
}

TEST (RandomSlice, ChoiceTable)
{
    struct Case
    {
        const char* name;
        double pitchRange, stretch, reverse, gate;
    };
    const Case cases[] = { { "no transposition below half a semitone", 0.4, 0, 0, 100 },
                           { "full transposition range", 12, 0, 0, 100 },
                           { "stretch always", 0, 100, 0, 100 },
                           { "reverse always", 0, 0, 100, 100 },
                           { "half gate", 0, 0, 0, 50 },
                           { "no gate", 0, 0, 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto request = exampleRequest();
        request.pitchRange = c.pitchRange;
        request.stretch = c.stretch;
        request.reverse = c.reverse;
        request.gate = c.gate;

        juce::Random random (7);
        std::set<int> semitones;
        std::set<double> speeds;
        for (int n = 0; n < 500; ++n)
        {
            const auto setup = setUpRandomSlice (request, random);
            semitones.insert (setup.semitones);
            speeds.insert (setup.speed);
            EXPECT_EQ (setup.reversed, c.reverse >= 100);
            // Gate is a percentage of the 12000-sample chop: 50 gives 6000 samples and 0 gives
            // none.
            EXPECT_DOUBLE_EQ (setup.gateLength, 12000.0 * c.gate / 100.0);
            EXPECT_DOUBLE_EQ (setup.pitchRatio, std::pow (2.0, setup.semitones / 12.0) / setup.speed);
        }

        // A range of 12 allows -12..12, which is 25 values, and 500 draws reach all of them. A
        // range of 0.4 yields no transposition at all.
        if (c.pitchRange == 12)
            EXPECT_EQ (semitones.size(), 25u);
        else
            EXPECT_EQ (semitones, std::set<int>{ 0 });
        // Stretch at 100 yields only half and double speed. At 0, every slice plays at speed 1.
        if (c.stretch == 100)
            EXPECT_EQ (speeds, (std::set<double>{ 0.5, 2.0 }));
        else
            EXPECT_EQ (speeds, std::set<double>{ 1.0 });
    }
}

TEST (RandomSlice, PitchRangeBelowHalfASemitoneDrawsNothing)
{
    auto zero = exampleRequest();
    auto small = zero;
    small.pitchRange = 0.4;
    auto half = zero;
    half.pitchRange = 0.5;

    // All three generators share one seed. Their next numbers show which set-ups consumed a
    // transposition draw.
    juce::Random a (11), b (11), c (11);
    setUpRandomSlice (zero, a);
    setUpRandomSlice (small, b);
    setUpRandomSlice (half, c);
    const int next = a.nextInt (1 << 30);
    EXPECT_EQ (b.nextInt (1 << 30), next);
    // A range of 0.5 semitones is enough to draw a transposition, which moves c's stream away from
    // a's.
    EXPECT_NE (c.nextInt (1 << 30), next);
}

TEST (RandomSlice, StaysInsideTheRegionAndShortRegionsStillPlay)
{
    auto request = exampleRequest();
    // The region runs from 0.2 * 441000 = 88200 to 0.3 * 441000 = 132300 samples.
    request.start = 0.2;
    request.stop = 0.3;
    juce::Random random (4);
    for (int n = 0; n < 100; ++n)
    {
        const auto setup = setUpRandomSlice (request, random);
        EXPECT_GE (setup.sliceStart, 88200.0);
        EXPECT_LE (setup.sliceEnd, 132300.0);
    }

    request.numSamples = 2; // the shortest playable audio
    const auto tiny = setUpRandomSlice (request, random);
    // Even when no full-length slice fits, the set-up still yields at least one sample of slice,
    // starting inside the audio.
    EXPECT_GE (tiny.sliceEnd - tiny.sliceStart, 1.0);
    EXPECT_GE (tiny.sliceStart, 0.0);
}

TEST (SequentialSlice, PlaysTheWholeRegionAtNaturalSpeed)
{
    // The region 0.25..0.75 of 1000 samples is 250..750. It is read from its start at 44100 /
    // 48000 source samples per host sample.
    const auto setup = setUpSequentialSlice (0.25, 0.75, 1000, 44100.0, 48000.0, -6.0);
    EXPECT_DOUBLE_EQ (setup.sliceStart, 250.0);
    EXPECT_DOUBLE_EQ (setup.sliceEnd, 750.0);
    EXPECT_DOUBLE_EQ (setup.readPosition, 250.0);
    EXPECT_DOUBLE_EQ (setup.readIncrement, 44100.0 / 48000.0);
    // -6 dB is 10^(-6 / 20) ≈ 0.501187.
    EXPECT_NEAR (setup.gain, 0.501187f, 1.0e-5f);
    // At -100 dB the gain is exactly zero, not merely tiny.
    EXPECT_EQ (gainFromDecibels (-100.0), 0.0f);
}

//==============================================================================
TEST (SliceRendering, CatmullRomHitsSamplesAndFollowsLines)
{
    const float ramp[] = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f };
    // Exact on a line wherever all four neighbours exist; the edge intervals repeat
    // the edge sample as the missing point.
    for (double p : { 0.0, 1.0, 1.3, 2.5, 2.99 })
        EXPECT_NEAR (render::catmullRom (ramp, 5, p), p, 1.0e-6);
    // Between 3 and 4 the missing right neighbour repeats the sample 4, giving the points 2, 3, 4,
    // 4. At t = 0.5 Catmull-Rom then yields 3.5625, not the line's 3.5.
    EXPECT_FLOAT_EQ (render::catmullRom (ramp, 5, 3.5), 3.5625f);
    // Positions outside the buffer clamp to the first or last sample.
    EXPECT_FLOAT_EQ (render::catmullRom (ramp, 5, -3.0), 0.0f);
    EXPECT_FLOAT_EQ (render::catmullRom (ramp, 5, 99.0), 4.0f);

    const float bump[] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    // The neighbours 0, 0, 1, 0 at t = 0.5 give 0.5625, which is above the linear 0.5: the curve
    // overshoots toward the peak.
    EXPECT_NEAR (render::catmullRom (bump, 5, 1.5), 0.5625f, 1.0e-6f);
}

TEST (SliceRendering, DeclickFadesAreRaisedCosines)
{
    struct Case
    {
        double gateLength;
        int fade;
    };
    // At 48 kHz the expected fades are 96 samples for a 1000-sample gate and 60 for a 200-sample
    // gate.
    for (const auto c : { Case{ 1000.0, 96 }, Case{ 200.0, 60 } })
    {
        SCOPED_TRACE (c.gateLength);
        for (int n = 0; n < (int) c.gateLength; ++n)
        {
            const double remaining = c.gateLength - n; // before this sample's advance
            // The fade-in counts samples played so far, including this one. The fade-out counts
            // the samples left. Both are capped at one fade length.
            const double a = std::min ((n + 1.0) / c.fade, 1.0), b = std::min (remaining / c.fade, 1.0);
            // Each raised-cosine factor is 0 at its edge and 1 after a full fade, and the envelope
            // is their product.
            const double expected = (0.5 - 0.5 * std::cos (M_PI * a)) * (0.5 - 0.5 * std::cos (M_PI * b));
            ASSERT_NEAR (render::declickEnvelope (c.gateLength, remaining, 48000.0), expected, 1.0e-6) << n;
        }
        // The first sample has a = 1 / fade, so the envelope is still close to zero.
        EXPECT_LT (render::declickEnvelope (c.gateLength, c.gateLength, 48000.0), 0.01f);
        // Once a full fade has passed, and while at least a fade remains, the envelope is exactly
        // 1.
        EXPECT_FLOAT_EQ (render::declickEnvelope (c.gateLength, c.gateLength - c.fade + 1, 48000.0), 1.0f);
        // With one sample less than a fade remaining, the fade-out has begun.
        EXPECT_LT (render::declickEnvelope (c.gateLength, c.fade - 1, 48000.0), 1.0f);
        EXPECT_FLOAT_EQ (render::declickEnvelope (c.gateLength, c.fade, 48000.0), 1.0f);
    }
}

TEST (SliceRendering, SequentialFadesAreFiveMillisecondsLinear)
{
    // 5 ms at 44.1 kHz is 220.5 source samples.
    EXPECT_FLOAT_EQ (render::sequentialEnvelope (1000.0, 1000.0, 50000.0, 44100.0), 0.0f);
    // 110.25 samples into the 220.5-sample fade is halfway, so the linear fade gives 0.5. The same
    // distance before the end gives the same value.
    EXPECT_NEAR (render::sequentialEnvelope (1110.25, 1000.0, 50000.0, 44100.0), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (render::sequentialEnvelope (1220.5, 1000.0, 50000.0, 44100.0), 1.0f);
    EXPECT_NEAR (render::sequentialEnvelope (49889.75, 1000.0, 50000.0, 44100.0), 0.5f, 1.0e-6f);
    // A short region fades over a quarter of itself; a tiny one not at all.
    EXPECT_NEAR (render::sequentialEnvelope (50.0, 0.0, 400.0, 44100.0), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (render::sequentialEnvelope (0.0, 0.0, 4.0, 44100.0), 1.0f);
}

TEST (SliceRendering, ChannelsMapAndTheCursorAdvances)
{
    // Each source sample holds 10 * (channel + 1) + index, so every output value shows which
    // channel and sample it came from.
    juce::AudioBuffer<float> source (3, 8);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 8; ++i)
            source.setSample (ch, i, (float) (10 * (ch + 1) + i));

    render::RenderContext context;
    context.randomMode = true;
    // Declick is off, so the output is the raw sample times the gain.
    context.declick = false;
    context.gain = 0.5f;

    struct Case
    {
        int sourceChannels, outputChannels;
    };
    for (const auto c : { Case{ 1, 2 }, Case{ 3, 2 }, Case{ 2, 1 } })
    {
        juce::AudioBuffer<float> audio (c.sourceChannels, 8);
        for (int ch = 0; ch < c.sourceChannels; ++ch)
            audio.copyFrom (ch, 0, source, ch, 0, 8);

        juce::AudioBuffer<float> out (c.outputChannels, 4);
        out.clear();
        double position = 2.0, gate = 10.0;
        // The cursor starts at position 2 with gate 10 and increment 1, over the slice 0..8. The
        // call advances position and gate through the cursor.
        render::SliceCursor cursor{ position, gate, 1.0, 0.0, 8.0, 10.0, 48000.0 };
        // The call writes only output index 1.
        EXPECT_TRUE (render::renderSliceSample (audio, cursor, context, out.getArrayOfWritePointers(),
                                                c.outputChannels, 1));
        for (int ch = 0; ch < c.outputChannels; ++ch)
            EXPECT_FLOAT_EQ (out.getSample (ch, 1),
                             0.5f * (10 * (std::min (ch, c.sourceChannels - 1) + 1) + 2));
        // The position moves by the increment and the gate drops by one host sample.
        EXPECT_DOUBLE_EQ (position, 3.0);
        EXPECT_DOUBLE_EQ (gate, 9.0);
    }
}

TEST (SliceRendering, OutsideTheSliceOrGateNothingSoundsButTheCursorMoves)
{
    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();
    juce::AudioBuffer<float> out (1, 1);

    struct Case
    {
        const char* name;
        double position, increment, start, end, gate;
        bool randomMode, sounds;
    };
    const Case cases[] = { { "inside", 10, 1, 5, 20, 5, true, true },
                           { "below the slice (reversed past its start)", 4.5, -1, 5, 20, 5, true, false },
                           { "at the slice end", 20, 1, 5, 20, 5, true, false },
                           { "last sample of the audio", 99, 1, 0, 100, 5, true, false },
                           { "gate used up", 10, 1, 5, 20, 0, true, false },
                           { "gate ignored in sequential mode", 10, 1, 5, 20, 0, false, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        render::RenderContext context;
        context.randomMode = c.randomMode;
        double position = c.position, gate = c.gate;
        render::SliceCursor cursor{ position, gate, c.increment, c.start, c.end, 100.0, 48000.0 };
        EXPECT_EQ (render::renderSliceSample (audio, cursor, context, out.getArrayOfWritePointers(), 1, 0),
                   c.sounds);
        // Position and gate advance in every case, whether or not the sample sounds.
        EXPECT_DOUBLE_EQ (position, c.position + c.increment);
        EXPECT_DOUBLE_EQ (gate, c.gate - 1.0);
    }

    // A one-sample buffer cannot be read: the call returns false and leaves the cursor where it
    // was.
    juce::AudioBuffer<float> tooShort (1, 1);
    double position = 0.0, gate = 5.0;
    render::SliceCursor cursor{ position, gate, 1.0, 0.0, 1.0, 5.0, 48000.0 };
    EXPECT_FALSE (render::renderSliceSample (tooShort, cursor, {}, out.getArrayOfWritePointers(), 1, 0));
    EXPECT_DOUBLE_EQ (position, 0.0);
}
