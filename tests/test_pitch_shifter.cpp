/*
 * Tests the pitch shifter on synthetic signals: its latency, its identity at factor one, the
 * accuracy of a transposition, and bit-identical output however the input is split into calls or
 * after a reset. runShifter feeds a stereo signal through a freshly prepared shifter in calls
 * whose lengths come from a generator, and applies each factor change exactly at its sample
 * position. Helpers build a three-tone mix and a sequence of tone bursts separated by exact
 * silence, each burst with a new factor.
 */
#include "engine/PitchShifter.h"
#include "support/PlaybackSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using slivver::PitchShifter;
using namespace slivver::test;

namespace
{
constexpr double sampleRate = 48000.0;

/** A factor change: from `position` on, the shifter transposes by `factor`. */
struct FactorChange
{
    size_t position;
    double factor;
};

struct StereoOutput
{
    std::vector<float> left, right;
};

/** Runs a stereo signal (left as given, right at half level) through a fresh shifter,
    cut into calls by `nextLength` and at every factor change. */
StereoOutput runShifter (const std::vector<float>& input, const std::vector<FactorChange>& changes,
                         const std::function<int()>& nextLength, std::int64_t seed = 1)
{
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, seed);

    // The right channel is the left at half level, so both channels must be processed separately
    // yet stay in step.
    std::vector<float> right (input);
    for (auto& sample : right)
        sample *= 0.5f;

    StereoOutput out;
    out.left.assign (input.size(), 123.0f); // anything not written would show
    out.right.assign (input.size(), 123.0f);

    size_t change = 0;
    for (size_t position = 0; position < input.size();)
    {
        // Every change due at or before this position is applied before the next call, and that
        // call is then cut at the following change, so each factor takes effect at exactly its
        // sample.
        while (change < changes.size() && changes[change].position <= position)
            shifter.setTransposeFactor (changes[change++].factor);
        // At least one sample per call, so a generator that returns 0 cannot stall the loop.
        size_t end = std::min (input.size(), position + (size_t) std::max (1, nextLength()));
        if (change < changes.size())
            end = std::min (end, changes[change].position);

        const float* in[2] = { input.data() + position, right.data() + position };
        float* o[2] = { out.left.data() + position, out.right.data() + position };
        shifter.process (in, o, (int) (end - position));
        position = end;
    }
    return out;
}

std::function<int()> fixedCalls (int length)
{
    return [length] { return length; };
}

std::function<int()> randomCalls (std::uint32_t seed, int maxLength)
{
    auto rng = std::make_shared<std::mt19937> (seed);
    // The engine is shared, so each call of the returned function continues the same sequence;
    // lengths are uniform in 1..maxLength.
    return [rng, maxLength] { return std::uniform_int_distribution<int> (1, maxLength) (*rng); };
}

// The peak is at most 0.3 + 0.2 + 0.1 = 0.6, so the mix never clips.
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

/** Bursts of sound (slices) between gaps of exact silence, short and long (longer
    than two analysis blocks), with a new factor at every burst. */
std::vector<float> makeGappedSlices (std::vector<FactorChange>& changes)
{
    const auto mix = makeTestMix ((int) sampleRate * 6);
    std::vector<float> signal (mix.size(), 0.0f);
    const int gaps[] = { 300, 9000, 40, 12000, 6000, 700, 15000 };
    size_t position = 2000;
    double factor = 0.5;
    for (int i = 0; position < signal.size(); ++i)
    {
        // Bursts cycle through 4000, 7000 and 10000 samples. Gaps cycle through the seven values,
        // and 9000, 12000 and 15000 of them exceed two 2880-sample blocks at 48 kHz.
        const size_t length = 4000 + (size_t) (i % 3) * 3000;
        changes.push_back ({ position, factor });
        for (size_t n = position; n < std::min (signal.size(), position + length); ++n)
            signal[n] = mix[n];
        // The factor grows by 1.37 per burst and wraps to 0.31 once it would pass 3.9, for example
        // 0.5, 0.685, 0.938 and so on.
        factor = factor * 1.37 > 3.9 ? 0.31 : factor * 1.37;
        position += length + (size_t) gaps[i % 7];
    }
    return signal;
}
} // namespace

TEST (PitchShifter, LatencyIsTheAnalysisBlockAtEveryRate)
{
    // Sample rate, analysis block and interval (60 ms and 15 ms, truncated), latency.
    struct Case
    {
        double rate;
        int block, interval, latency;
    };
    // At 22050 Hz, 60 ms is 1323 samples and 15 ms is 330.75, truncated to 330. The latency equals
    // the block in every case.
    for (const auto& c : { Case{ 22050.0, 1323, 330, 1323 }, Case{ 44100.0, 2646, 661, 2646 },
                           Case{ 48000.0, 2880, 720, 2880 }, Case{ 96000.0, 5760, 1440, 5760 },
                           Case{ 192000.0, 11520, 2880, 11520 } })
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (PitchShifter::blockSamplesFor (c.rate), c.block);
        EXPECT_EQ (PitchShifter::intervalSamplesFor (c.rate), c.interval);

        PitchShifter shifter;
        EXPECT_FALSE (shifter.isPrepared());
        EXPECT_EQ (shifter.getLatencySamples(), 0);
        shifter.prepare (c.rate, 2, 7);
        EXPECT_TRUE (shifter.isPrepared());
        EXPECT_EQ (shifter.getLatencySamples(), c.latency);
        // Input and output latency add up to the whole latency.
        EXPECT_EQ (shifter.getInputLatency() + shifter.getOutputLatency(), c.latency);
        shifter.setTransposeFactor (3.0);
        // Neither a factor change nor a reset alters the latency.
        shifter.reset();
        EXPECT_EQ (shifter.getLatencySamples(), c.latency);
    }
    // At 2000 Hz, 60 ms would be 120 samples and 15 ms would be 30, yet the results are 256 and
    // 64, so low rates hit a lower bound.
    EXPECT_EQ (PitchShifter::blockSamplesFor (2000.0), 256);
    EXPECT_EQ (PitchShifter::intervalSamplesFor (2000.0), 64);
}

TEST (PitchShifter, AtFactorOneTheOutputIsTheInputDelayedByTheLatency)
{
    const auto input = makeTestMix ((int) sampleRate * 2);
    const auto run = runShifter (input, {}, randomCalls (11, 1500));
    const int latency = 2880;

    const int length = 24000;
    // Skips the latency plus 16000 samples of settling, then compares 24000 output samples with
    // the input 2880 samples earlier.
    const int outStart = latency + 16000;
    const double atLatency =
        correlation (run.left.data() + outStart, input.data() + outStart - latency, length);
    EXPECT_GT (atLatency, 0.99);

    // The latency is the best lag, not merely a good one.
    for (int offset : { -64, -8, -1, 1, 8, 64 })
        EXPECT_LT (
            correlation (run.left.data() + outStart, input.data() + outStart - latency - offset, length),
            atLatency)
            << "lag offset " << offset;
}

TEST (PitchShifter, ShiftsASineByAFifth)
{
    const auto input = makeSine (440.0, sampleRate, (int) sampleRate * 2);
    // 2^(7/12) is about 1.4983, so 440 Hz should become about 659.26 Hz; the tolerance of 6.59 Hz
    // is 1% of that.
    const auto run = runShifter (input, { { 0, std::pow (2.0, 7.0 / 12.0) } }, randomCalls (3, 1500));

    // Measured after the latency plus 8192 samples, inside a 300..1200 Hz search band.
    const int start = 2880 + 8192;
    const double hz = dominantFrequency (run.left.data() + start, 16384, sampleRate, 300.0, 1200.0);
    EXPECT_NEAR (hz, 440.0 * std::pow (2.0, 7.0 / 12.0), 6.59);
    // The half-level right channel must carry the same pitch.
    EXPECT_NEAR (dominantFrequency (run.right.data() + start, 16384, sampleRate, 300.0, 1200.0), hz, 0.5);
}

TEST (PitchShifter, OutputDoesNotDependOnHowTheInputIsCut)
{
    // Slices with a new factor each, between gaps of exact silence both shorter and
    // longer than the library waits before it stops analysing.
    std::vector<FactorChange> changes;
    const auto input = makeGappedSlices (changes);
    const auto reference = runShifter (input, changes, fixedCalls (512));
    // The reference must be audible; otherwise silent outputs would match trivially.
    ASSERT_GT (rms (reference.left.data() + 20000, 48000), 0.05);

    struct Cutting
    {
        const char* name;
        std::function<int()> lengths;
    };
    for (auto& cutting :
         { Cutting{ "64", fixedCalls (64) }, Cutting{ "100", fixedCalls (100) },
           Cutting{ "4096", fixedCalls (4096) }, Cutting{ "8192", fixedCalls (8192) },
           Cutting{ "1 to 16", randomCalls (5, 16) }, Cutting{ "1 to 3000", randomCalls (9, 3000) } })
    {
        SCOPED_TRACE (cutting.name);
        const auto run = runShifter (input, changes, cutting.lengths);
        for (size_t i = 0; i < input.size(); ++i)
        {
            // ASSERT stops at the first differing sample instead of reporting thousands of them.
            ASSERT_EQ (run.left[i], reference.left[i]) << "sample " << i;
            ASSERT_EQ (run.right[i], reference.right[i]) << "sample " << i;
        }
    }
}

TEST (PitchShifter, ResetRestartsItExactly)
{
    // After a reset the output repeats bit for bit, whatever came before.
    const auto input = makeTestMix ((int) sampleRate);
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 1);
    for (const double factor : { 1.0, 1.5, 0.5 })
    {
        SCOPED_TRACE (factor);
        std::vector<float> outputs[2], spare (20000);
        for (auto& target : outputs)
        {
            target.resize (20000);
            // A reset comes before each run, so the first run of each factor follows whatever
            // state the earlier factors left and must still equal the second.
            shifter.reset();
            shifter.setTransposeFactor (factor);
            const float* in[2] = { input.data(), input.data() };
            // The right output goes to a spare buffer; only the left is compared.
            float* out[2] = { target.data(), spare.data() };
            shifter.process (in, out, 20000);
        }
        ASSERT_GT (rms (outputs[0].data() + 4000, 8000), 0.05);
        EXPECT_EQ (outputs[0], outputs[1]);
    }
}

TEST (PitchShifter, HandlesEmptyAndLongCallsAndWildFactors)
{
    PitchShifter shifter;
    const auto input = makeSine (500.0, sampleRate, 30000);
    std::vector<float> output (30000, 9.0f);
    const float* in[1] = { input.data() };
    float* out[1] = { output.data() };
    shifter.process (in, out, 100); // before prepare: nothing happens
    EXPECT_EQ (output[0], 9.0f);

    shifter.prepare (sampleRate, 1, 1);
    shifter.process (in, out, 0);
    EXPECT_EQ (output[0], 9.0f);
    shifter.setTransposeFactor (std::nan (""));
    shifter.setTransposeFactor (1.0e9); // limited to 4
    shifter.process (in, out, 30000);   // far longer than an analysis block
    // After the NaN and the huge factor, the 500 Hz sine must still come out past the latency,
    // with every sample finite.
    EXPECT_GT (rms (output.data() + 2880 + 2048, 8192), 0.2);
    for (float sample : output)
        ASSERT_TRUE (std::isfinite (sample));
}
