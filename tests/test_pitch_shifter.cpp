#include "engine/PitchShifter.h"
#include "support/PlaybackSignals.h"

#include <gtest/gtest.h>

#include <random>

using slivver::PitchShifter;
using namespace slivver::test;

namespace
{
constexpr double sampleRate = 48000.0;

/** Runs a stereo signal (the same on both channels) through a fresh shifter in
    segments of random length, changing the factor per segment when asked. */
struct ShifterRun
{
    std::vector<float> left, right;
    int latency = 0;
    std::int64_t underruns = 0;
};

ShifterRun runShifter (const std::vector<float>& input, std::uint32_t segmentSeed, double factor,
                       bool randomFactors = false)
{
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 512);

    ShifterRun run;
    run.latency = shifter.getLatencySamples();
    run.left.assign (input.size(), 123.0f); // anything not written would show
    run.right.assign (input.size(), 123.0f);

    std::mt19937 rng (segmentSeed);
    std::uniform_int_distribution<int> segmentLength (1, 1500);
    std::uniform_int_distribution<int> semitones (-24, 24);

    shifter.setTransposeFactor (factor);
    for (size_t position = 0; position < input.size();)
    {
        const int length = std::min (segmentLength (rng), (int) (input.size() - position));
        if (randomFactors)
            shifter.setTransposeFactor (std::pow (2.0, semitones (rng) / 12.0));

        const float* in[2] = { input.data() + position, input.data() + position };
        float* out[2] = { run.left.data() + position, run.right.data() + position };
        shifter.process (in, out, length);
        position += (size_t) length;
    }
    run.underruns = shifter.getUnderrunSamples();
    return run;
}

std::vector<float> makeTestMix (int numSamples)
{
    // Incommensurate partials, so a correlation peak is unambiguous.
    auto mix = makeSine (220.0, sampleRate, numSamples, 0.3f);
    const auto b = makeSine (331.7, sampleRate, numSamples, 0.2f);
    const auto c = makeSine (1187.3, sampleRate, numSamples, 0.1f);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] += b[i] + c[i];
    return mix;
}
} // namespace

TEST (PitchShifter, ReportsAConstantLatencyFromPrepare)
{
    PitchShifter shifter;
    EXPECT_FALSE (shifter.isPrepared());
    shifter.prepare (sampleRate, 2, 512);
    EXPECT_TRUE (shifter.isPrepared());

    const int latency = shifter.getLatencySamples();
    EXPECT_GT (latency, 0);
    EXPECT_EQ (latency, shifter.getInputLatency() + shifter.getOutputLatency());

    shifter.setTransposeFactor (3.0);
    shifter.reset();
    EXPECT_EQ (shifter.getLatencySamples(), latency);
}

TEST (PitchShifter, FillsEveryOutputSampleWithoutDropoutsWhileTheFactorJumps)
{
    const auto input = makeSine (300.0, sampleRate, (int) sampleRate * 6);
    const auto run = runShifter (input, 7, 1.0, true);

    EXPECT_EQ (run.underruns, 0);
    for (size_t i = 0; i < run.left.size(); ++i)
        ASSERT_NE (run.left[i], 123.0f) << "sample " << i << " was never written";

    // Past the latency, every 10 ms window carries signal.
    const int window = (int) (0.01 * sampleRate);
    for (size_t start = (size_t) run.latency + 4096; start + (size_t) window <= run.left.size();
         start += (size_t) window)
        ASSERT_GT (rms (run.left.data() + start, window), 0.05) << "dropout at sample " << start;
}

TEST (PitchShifter, ShiftsASineByAFifth)
{
    const auto input = makeSine (440.0, sampleRate, (int) sampleRate * 2);
    const auto run = runShifter (input, 3, std::pow (2.0, 7.0 / 12.0));

    const int start = run.latency + 8192;
    const double hz = dominantFrequency (run.left.data() + start, 16384, sampleRate, 300.0, 1200.0);
    EXPECT_NEAR (hz, 440.0 * std::pow (2.0, 7.0 / 12.0), 6.59);
    EXPECT_NEAR (dominantFrequency (run.right.data() + start, 16384, sampleRate, 300.0, 1200.0), hz, 0.5);
}

TEST (PitchShifter, AtFactorOneTheOutputIsTheInputDelayedByTheLatency)
{
    const auto input = makeTestMix ((int) sampleRate * 2);
    const auto run = runShifter (input, 11, 1.0);

    const int length = 24000;
    const int outStart = run.latency + 16000;
    const double atLatency =
        correlation (run.left.data() + outStart, input.data() + outStart - run.latency, length);
    EXPECT_GT (atLatency, 0.99);

    // The latency is the best lag, not merely a good one.
    for (int offset : { -64, -8, -1, 1, 8, 64 })
        EXPECT_LT (
            correlation (run.left.data() + outStart, input.data() + outStart - run.latency - offset, length),
            atLatency)
            << "lag offset " << offset;
}

TEST (PitchShifter, IsDeterministicAndResetRestartsIt)
{
    const auto input = makeTestMix ((int) sampleRate);
    const auto first = runShifter (input, 5, 1.0, true);
    const auto second = runShifter (input, 5, 1.0, true);
    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);

    // After a reset the output repeats: bit for bit while the pitch stayed at 1, and
    // nearly so after a shift (the stretcher's resampler keeps a trace of it).
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 512);
    for (const double factor : { 1.0, 1.5 })
    {
        std::vector<float> outputs[2], spare (20000);
        for (auto& target : outputs)
        {
            target.resize (20000);
            shifter.reset();
            shifter.setTransposeFactor (factor);
            const float* in[2] = { input.data(), input.data() };
            float* out[2] = { target.data(), spare.data() };
            shifter.process (in, out, 20000);
        }
        if (factor == 1.0)
            EXPECT_EQ (outputs[0], outputs[1]);
        else
            EXPECT_GT (correlation (outputs[0].data() + 12000, outputs[1].data() + 12000, 8000), 0.999);
    }
}

TEST (PitchShifter, HandlesEmptyAndLongCalls)
{
    PitchShifter shifter;
    shifter.prepare (sampleRate, 1, 64);
    const auto input = makeSine (500.0, sampleRate, 30000);
    std::vector<float> output (30000, 9.0f);
    const float* in[1] = { input.data() };
    float* out[1] = { output.data() };
    shifter.process (in, out, 0);
    EXPECT_EQ (output[0], 9.0f);
    shifter.process (in, out, 30000); // far above the announced maximum
    EXPECT_EQ (shifter.getUnderrunSamples(), 0);
    EXPECT_GT (rms (output.data() + shifter.getLatencySamples() + 2048, 8192), 0.2);
}

TEST (PitchShifter, QuickPitchChangesOnTinyCallsGiveSilenceRatherThanNaN)
{
    // A new factor (over the whole range) for every call of 1 to 16 samples: the
    // stretcher can turn out NaNs here, which must never reach the output.
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 64);
    const auto input = makeTestMix ((int) sampleRate * 2);
    std::vector<float> left (input.size()), right (input.size());
    std::mt19937 rng (1);
    std::uniform_int_distribution<int> length (1, 16), semitones (-24, 24);
    for (size_t position = 0; position < input.size();)
    {
        const int n = std::min (length (rng), (int) (input.size() - position));
        shifter.setTransposeFactor (std::pow (2.0, semitones (rng) / 12.0));
        const float* in[2] = { input.data() + position, input.data() + position };
        float* out[2] = { left.data() + position, right.data() + position };
        shifter.process (in, out, n);
        position += (size_t) n;
    }
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "sample " << i;
}
