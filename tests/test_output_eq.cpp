/*
 * Tests OutputEq, a multi-band equaliser that both filters audio (process) and reports its
 * response curve (getMagnitudeAt). Both are checked against cookbook biquads built with JUCE's
 * ArrayCoefficients. Audio gain is measured by letting a sine settle through the EQ and then
 * least-squares fitting its amplitude. Further tests cover filter state when the EQ or a band is
 * switched off, after prepare, and for flat bands. They also cover dynamic bands, whose
 * level-driven offset is read through getDynamicGainDb, and reading the curve while another thread
 * processes audio. The last group checks how SlivverAudioProcessor maps its eqParameters onto
 * EqSettings and applies the EQ to played output.
 */
#include <gtest/gtest.h>

#include "engine/OutputEq.h"
#include "engine/SlivverAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <set>
#include <thread>

using slivver::EqBandSettings;
using slivver::EqSettings;
using slivver::OutputEq;

namespace
{
double toDb (double gain)
{
    // A gain of 0 gives minus infinity, which is why the response test skips a notch's centre.
    return 20.0 * std::log10 (gain);
}

/** Settings with a single active band 0. */
EqSettings singleBand (int type, double frequencyHz, double gainDb, double q, double rangeDb = 0.0)
{
    EqSettings settings;
    // Field order is active, type, frequencyHz, gainDb, q, then the dynamic range in dB.
    settings.bands[0] = { true, type, frequencyHz, gainDb, q, rangeDb };
    return settings;
}

/** Stereo buffer with the same sine on both channels. */
juce::AudioBuffer<float> makeSine (double frequencyHz, double sampleRate, int numSamples, float amplitude,
                                   double phase = 0.0)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase argument lets consecutive blocks continue one sine without a jump, as runBurst
        // does.
        const auto value = (float) (amplitude * std::sin (phase + juce::MathConstants<double>::twoPi *
                                                                      frequencyHz * i / sampleRate));
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }
    return buffer;
}

/** Amplitude of the sinusoid at frequencyHz in data[start .. start + length), by a
    least-squares fit of a sine and a cosine (exact for a steady filtered sine). */
double fitAmplitude (const float* data, int start, int length, double frequencyHz, double sampleRate)
{
    // These are the sums for the normal equations of the fit y ≈ a·sin + b·cos over the window.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int i = start; i < start + length; ++i)
    {
        const double w = juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate;
        const double s = std::sin (w), c = std::cos (w), y = data[i];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y * s;
        yc += y * c;
    }
    // The 2×2 system [ss sc; sc cc]·[a b] = [ys yc] is solved by Cramer's rule, and the amplitude
    // is √(a²+b²). det shrinks towards zero for very short windows or frequencies near 0 or
    // Nyquist.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

/** Gain of the EQ's audio path at one frequency, from a settled sine. */
double measureGain (const EqSettings& settings, double sampleRate, double frequencyHz)
{
    OutputEq eq;
    eq.prepare (sampleRate);
    // One second lets filter transients die out, then half a second is fitted. At 48 kHz that is
    // 48000 samples followed by 24000.
    const int settle = (int) sampleRate, fit = (int) (sampleRate / 2);
    auto buffer = makeSine (frequencyHz, sampleRate, settle + fit, 0.5f);
    eq.process (buffer, buffer.getNumSamples(), settings);
    // Only channel 0 is fitted. Dividing by the 0.5 input amplitude turns the fit into a linear
    // gain.
    return fitAmplitude (buffer.getReadPointer (0), settle, fit, frequencyHz, sampleRate) / 0.5;
}

/** The cookbook response, from JUCE's implementation of the same filters. */
double cookbookMagnitude (int type, double sampleRate, double f, double gainDb, double q, double atHz)
{
    using Make = juce::dsp::IIR::ArrayCoefficients<double>;
    // A -1000 dB floor keeps very deep cuts from being clamped, since JUCE's default floor is -100
    // dB.
    const double gainFactor = juce::Decibels::decibelsToGain (gainDb, -1000.0);
    // Holds the six coefficients in JUCE's order: b0, b1, b2, a0, a1, a2.
    std::array<double, 6> c{};
    switch (type)
    {
    case OutputEq::bell:
        c = Make::makePeakFilter (sampleRate, f, q, gainFactor);
        break;
    case OutputEq::highPass:
        c = Make::makeHighPass (sampleRate, f, q);
        break;
    case OutputEq::lowPass:
        c = Make::makeLowPass (sampleRate, f, q);
        break;
    case OutputEq::lowShelf:
        c = Make::makeLowShelf (sampleRate, f, q, gainFactor);
        break;
    case OutputEq::highShelf:
        c = Make::makeHighShelf (sampleRate, f, q, gainFactor);
        break;
    // Any other type, including OutputEq::notch in the cases below, falls back to the notch
    // coefficients.
    default:
        c = Make::makeNotch (sampleRate, f, q);
        break;
    }
    // z here stands for e^(-jω) with ω = 2π·atHz/fs. For example, 1 kHz at 48 kHz gives ω ≈ 0.1309
    // rad, and the ratio of the two polynomials in it is the filter's response.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * atHz / sampleRate);
    return std::abs ((c[0] + c[1] * z + c[2] * z * z) / (c[3] + c[4] * z + c[5] * z * z));
}

struct ResponseCase
{
    int type;
    double sampleRate, frequencyHz, gainDb, q;
};

// Each case has type, sample rate, centre frequency, gain in dB and Q. Each one is probed at the
// frequency ratios below.
const ResponseCase responseCases[] = {
    { OutputEq::bell, 48000, 1000, 9, 1.5 },    { OutputEq::bell, 44100, 120, -12, 0.3 },
    { OutputEq::highPass, 48000, 30, 0, 0.7 },  { OutputEq::highPass, 48000, 2000, 0, 2 },
    { OutputEq::lowPass, 48000, 5000, 0, 0.7 }, { OutputEq::lowPass, 96000, 12000, 0, 3 },
    { OutputEq::lowShelf, 48000, 200, 6, 0.7 }, { OutputEq::lowShelf, 44100, 500, -10, 2 },
    { OutputEq::highShelf, 48000, 6000, 8, 1 }, { OutputEq::highShelf, 44100, 3000, -15, 0.5 },
    { OutputEq::notch, 48000, 1000, 0, 1 },     { OutputEq::notch, 44100, 8000, 0, 4 },
};

// Probe points run from two octaves below the band's frequency to two octaves above.
const double measureRatios[] = { 0.25, 0.7, 1.0, 1.4, 4.0 };
} // namespace

//==============================================================================
TEST (OutputEqResponse, AudioPathAndCurveMatchTheCookbook)
{
    for (const auto& rc : responseCases)
    {
        const auto settings = singleBand (rc.type, rc.frequencyHz, rc.gainDb, rc.q);
        OutputEq curve;
        curve.prepare (rc.sampleRate);

        for (double ratio : measureRatios)
        {
            const double at = rc.frequencyHz * ratio;
            // Probe points outside 10 Hz .. 0.45·fs are skipped. For example, 30 Hz × 0.25 = 7.5
            // Hz is skipped, and so is 12 kHz × 4 = 48 kHz at 96 kHz.
            if (at < 10.0 || at > 0.45 * rc.sampleRate)
                continue;
            SCOPED_TRACE (testing::Message()
                          << "type " << rc.type << " f " << rc.frequencyHz << " at " << at);

            const double expected =
                cookbookMagnitude (rc.type, rc.sampleRate, rc.frequencyHz, rc.gainDb, rc.q, at);
            if (expected < 0.001)
                continue; // a notch's centre: no level left to compare in dB

            const double magnitude = curve.getMagnitudeAt (at, settings);
            // The curve must match the cookbook within 0.001 dB. The audio path gets 0.1 dB
            // against the curve, leaving room for the fit.
            EXPECT_NEAR (toDb (magnitude), toDb (expected), 0.001);
            EXPECT_NEAR (toDb (measureGain (settings, rc.sampleRate, at)), toDb (magnitude), 0.1);
        }
    }
}

TEST (OutputEqResponse, NotchCentreIsSilenced)
{
    const auto settings = singleBand (OutputEq::notch, 1000, 0, 1);
    EXPECT_LT (measureGain (settings, 48000, 1000), 0.001);
}

TEST (OutputEqResponse, FrequencyIsClampedToTheSampleRate)
{
    // 19 kHz is out of reach at 32 kHz: the band acts at 0.45 * 32000 = 14400 Hz.
    for (int type : { (int) OutputEq::bell, (int) OutputEq::highPass })
    {
        SCOPED_TRACE (type);
        const auto settings = singleBand (type, 19000, 12, 1);
        OutputEq eq;
        eq.prepare (32000);
        for (double at : { 3000.0, 10000.0, 14400.0 })
        {
            // The expected curve is built at 14400 Hz, the clamped frequency, rather than at the
            // requested 19 kHz.
            const double expected = cookbookMagnitude (type, 32000, 14400, 12, 1, at);
            EXPECT_NEAR (toDb (eq.getMagnitudeAt (at, settings)), toDb (expected), 0.001);
            EXPECT_NEAR (toDb (measureGain (settings, 32000, at)), toDb (expected), 0.1);
        }
    }
    // And below 20 Hz the band acts at 20 Hz.
    OutputEq eq;
    eq.prepare (48000);
    // The high pass is requested at 5 Hz but must respond like one at 20 Hz. The comparison is of
    // linear magnitudes, so 1e-9 is an absolute tolerance.
    EXPECT_NEAR (eq.getMagnitudeAt (20, singleBand (OutputEq::highPass, 5, 0, 0.7)),
                 cookbookMagnitude (OutputEq::highPass, 48000, 20, 0, 0.7, 20), 1e-9);
}

TEST (OutputEqResponse, PassFiltersAndNotchIgnoreGain)
{
    OutputEq eq;
    eq.prepare (48000);
    for (int type : { (int) OutputEq::highPass, (int) OutputEq::lowPass, (int) OutputEq::notch })
        for (double at : { 100.0, 900.0, 1200.0, 9000.0 })
        {
            const double flat = eq.getMagnitudeAt (at, singleBand (type, 1000, 0, 1));
            // Gains of +12 and -18 dB must give bit-identical curves to 0 dB for these types.
            EXPECT_DOUBLE_EQ (eq.getMagnitudeAt (at, singleBand (type, 1000, 12, 1)), flat);
            EXPECT_DOUBLE_EQ (eq.getMagnitudeAt (at, singleBand (type, 1000, -18, 1)), flat);
        }
}

TEST (OutputEqResponse, BandsMultiplyAndTypesOutsideTheListAreBells)
{
    OutputEq eq;
    eq.prepare (48000);
    EqSettings both;
    both.bands[2] = { true, OutputEq::lowShelf, 300, 5, 0.8, 0 };
    both.bands[6] = { true, OutputEq::highPass, 80, 0, 0.7, 0 };
    EqSettings first, second;
    first.bands[2] = both.bands[2];
    second.bands[6] = both.bands[6];
    // Two bands in different slots must give the product of their separate responses, as a cascade
    // of filters would.
    for (double at : { 40.0, 300.0, 5000.0 })
        EXPECT_NEAR (eq.getMagnitudeAt (at, both),
                     eq.getMagnitudeAt (at, first) * eq.getMagnitudeAt (at, second), 1e-12);

    // Types below zero or past the listed ones must respond exactly like a bell.
    for (int type : { -1, 6, 42 })
        EXPECT_DOUBLE_EQ (eq.getMagnitudeAt (1000, singleBand (type, 1000, 6, 1)),
                          eq.getMagnitudeAt (1000, singleBand (OutputEq::bell, 1000, 6, 1)));
}

//==============================================================================
namespace
{
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, int seed)
{
    // Seeded, so each seed always gives the same noise, uniform in [-1, 1).
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

// Walks a's channels and samples, so b must be at least that large.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float difference = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return difference;
}

EqSettings busySettings()
{
    EqSettings settings;
    // A steep 200 Hz high pass (Q 4) in band 0.
    settings.bands[0] = { true, OutputEq::highPass, 200, 0, 4, 0 };
    // A +9 dB bell at 1 kHz with range 6, which makes it a dynamic band according to the isDynamic
    // cases further down.
    settings.bands[1] = { true, OutputEq::bell, 1000, 9, 2, 6 };
    return settings;
}
} // namespace

TEST (OutputEqState, OffLeavesAudioUntouchedAndTheCurveFlat)
{
    OutputEq eq;
    eq.prepare (48000);
    auto settings = busySettings();
    settings.enabled = false;
    const auto input = makeNoise (2, 1024, 1);
    auto buffer = input;
    eq.process (buffer, buffer.getNumSamples(), settings);
    // Disabled, the EQ must leave every sample bit-identical, and the curve below reads exactly 1.
    EXPECT_EQ (maxDifference (buffer, input), 0.0f);
    EXPECT_EQ (eq.getMagnitudeAt (1000, settings), 1.0);
}

TEST (OutputEqState, SwitchingOnAgainStartsFromClearedStates)
{
    const auto first = makeNoise (2, 700, 2);
    const auto second = makeNoise (2, 700, 3);
    auto off = busySettings();
    off.enabled = false;

    OutputEq toggled;
    toggled.prepare (48000);
    auto buffer = first;
    // Filtering with the EQ on leaves state in the filters, and the pass with it off must then
    // throw that state away.
    toggled.process (buffer, 700, busySettings());
    buffer = first;
    toggled.process (buffer, 700, off);
    auto toggledOut = second;
    toggled.process (toggledOut, 700, busySettings());

    OutputEq fresh;
    fresh.prepare (48000);
    auto freshOut = second;
    fresh.process (freshOut, 700, busySettings());

    // Bit-equality with a fresh EQ shows that switching back on started from zeroed filters.
    EXPECT_EQ (maxDifference (toggledOut, freshOut), 0.0f);
}

TEST (OutputEqState, PrepareClearsStates)
{
    OutputEq eq;
    eq.prepare (48000);
    auto buffer = makeNoise (2, 900, 4);
    eq.process (buffer, 900, busySettings());
    eq.prepare (48000);
    // prepare also returns band 1's dynamic offset to zero.
    EXPECT_EQ (eq.getDynamicGainDb (1), 0.0f);

    const auto input = makeNoise (2, 900, 5);
    auto afterPrepare = input, fresh = input;
    eq.process (afterPrepare, 900, busySettings());
    OutputEq other;
    other.prepare (48000);
    other.process (fresh, 900, busySettings());
    EXPECT_EQ (maxDifference (afterPrepare, fresh), 0.0f);
}

TEST (OutputEqState, SwitchedOffBandFreezesItsState)
{
    const auto a = makeNoise (2, 500, 6), b = makeNoise (2, 500, 7), c = makeNoise (2, 500, 8);
    auto bandOff = busySettings();
    bandOff.bands[1].active = false;

    OutputEq eq;
    eq.prepare (48000);
    auto outA = a, outB = b, outC = c;
    eq.process (outA, 500, busySettings());
    eq.process (outB, 500, bandOff);
    eq.process (outC, 500, busySettings());

    // Band 0 runs throughout; band 1 sees band 0's output of a and then of c, as if
    // block b had never happened to it.
    EqSettings highPassOnly = bandOff, bellOnly;
    bellOnly.bands[1] = busySettings().bands[1];
    OutputEq first, second;
    first.prepare (48000);
    second.prepare (48000);
    auto a0 = a, b0 = b, c0 = c;
    first.process (a0, 500, highPassOnly);
    first.process (b0, 500, highPassOnly);
    first.process (c0, 500, highPassOnly);
    second.process (a0, 500, bellOnly);
    second.process (c0, 500, bellOnly);

    EXPECT_EQ (maxDifference (outB, b0), 0.0f);
    EXPECT_EQ (maxDifference (outC, c0), 0.0f);
    EXPECT_EQ (maxDifference (outA, a0), 0.0f);
}

TEST (OutputEqState, ABandAtZeroDecibelsPassesAudioUnchangedOnlyOnceAtRest)
{
    // Flat static bands (the default low, mid and high) leave the audio untouched and
    // stay at rest, so a boost later starts exactly as in a fresh EQ.
    EqSettings flat;
    // Frequencies are 200, 2200 and 4200 Hz, each at 0 dB gain and with no range.
    for (int b = 0; b < 3; ++b)
        flat.bands[(size_t) b] = {
            true,
            b == 0 ? OutputEq::lowShelf : b == 1 ? OutputEq::bell : OutputEq::highShelf,
            200.0 + 2000.0 * b,
            0,
            0.8,
            0
        };
    EqSettings boosted = flat;
    boosted.bands[1].gainDb = 9.0;

    const auto a = makeNoise (2, 800, 9), b = makeNoise (2, 800, 10);
    OutputEq eq, fresh;
    eq.prepare (48000);
    fresh.prepare (48000);
    auto outA = a;
    eq.process (outA, 800, flat);
    // At rest, flat bands give bit-identical output.
    EXPECT_EQ (maxDifference (outA, a), 0.0f);
    auto outB = b, freshB = b;
    eq.process (outB, 800, boosted);
    fresh.process (freshB, 800, boosted);
    // The boost must start from zero state, so the flat block must have left nothing in the
    // filters.
    EXPECT_EQ (maxDifference (outB, freshB), 0.0f);

    // Back at 0 dB the boosted band still rings out what it holds.
    auto outC = makeNoise (2, 800, 11);
    const auto c = outC;
    eq.process (outC, 800, flat);
    // After the boost, band 1 holds non-zero state, so even at 0 dB it still changes the next
    // block.
    EXPECT_GT (maxDifference (outC, c), 1.0e-4f);
}

TEST (OutputEqState, MonoBuffersAndShortCountsAreHandled)
{
    OutputEq eq;
    eq.prepare (44100);
    const auto input = makeNoise (1, 300, 9);
    auto buffer = input;
    eq.process (buffer, 300, busySettings());
    // A one-channel buffer is filtered too.
    EXPECT_GT (maxDifference (buffer, input), 0.01f);

    // Only the first numSamples samples are touched.
    auto partial = makeNoise (2, 300, 10);
    const auto original = partial;
    OutputEq other;
    other.prepare (44100);
    other.process (partial, 100, busySettings());
    // Samples 100..299 of channel 0 must be untouched when only 100 samples are processed.
    for (int i = 100; i < 300; ++i)
        EXPECT_EQ (partial.getSample (0, i), original.getSample (0, i));

    juce::AudioBuffer<float> empty;
    // A count larger than the buffer is passed on purpose, and with no channels nothing should
    // happen.
    other.process (empty, 512, busySettings()); // no channels: nothing to do, no crash
}

//==============================================================================
namespace
{
/** Runs a steady tone then a louder burst through a dynamic 1 kHz band, block by
    block, and tracks the dynamic offset. */
struct DynamicRun
{
    // The largest |offset| over the last second of the steady tone.
    float settledDb = 0.0f; // offset after the steady part
    float extremeDb = 0.0f; // largest |offset| during the burst, with its sign
    // The number of distinct offsets read after each burst block, which shows the gain moves
    // rather than jumps once.
    int distinctValues = 0; // offsets seen during the burst
    // The largest gap in dB between the curve's gain at the bell's centre and gain plus offset. It
    // is only filled for bells.
    double worstCurveErrorDb = 0.0;
};

DynamicRun runBurst (int type, double gainDb, double rangeDb, double burstDb)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const auto settings = singleBand (type, 1000, gainDb, 1, rangeDb);
    OutputEq eq;
    eq.prepare (sampleRate);

    DynamicRun run;
    std::set<float> seen;
    // 4·48000/512 = 375 steady blocks, and 0.3·48000/512 = 28 burst blocks after integer division.
    const int steadyBlocks = (int) (4 * sampleRate) / blockSize;
    const int burstBlocks = (int) (0.3 * sampleRate) / blockSize;
    double phase = 0.0;
    for (int block = 0; block < steadyBlocks + burstBlocks; ++block)
    {
        const bool burst = block >= steadyBlocks;
        // The base level is 0.05. A 15 dB burst multiplies it by about 5.62, to roughly 0.28.
        const auto amplitude = (float) (0.05 * (burst ? juce::Decibels::decibelsToGain (burstDb) : 1.0));
        auto buffer = makeSine (1000, sampleRate, blockSize, amplitude, phase);
        // Moves the phase on by one block of a 1 kHz sine at 48 kHz, so the next block continues
        // without a step.
        phase += juce::MathConstants<double>::twoPi * 1000 * blockSize / sampleRate;
        eq.process (buffer, blockSize, settings);

        // The offset is sampled once per block, after that block has been processed.
        const float offset = eq.getDynamicGainDb (0);
        // block·512 ≥ 144000 holds from block 282 onwards, leaving the last 93 steady blocks.
        if (!burst && block * blockSize >= 3 * sampleRate)
            run.settledDb = std::max (run.settledDb, std::abs (offset));
        if (burst)
        {
            seen.insert (offset);
            if (std::abs (offset) > std::abs (run.extremeDb))
                run.extremeDb = offset;
            // The curve follows the offset: a Bell's centre gain is its total gain.
            if (type == OutputEq::bell)
                run.worstCurveErrorDb =
                    std::max (run.worstCurveErrorDb,
                              std::abs (toDb (eq.getMagnitudeAt (1000, settings)) - (gainDb + offset)));
        }
    }
    run.distinctValues = (int) seen.size();
    return run;
}
} // namespace

TEST (OutputEqDynamic, SteadyToneSettlesAndABurstMovesTheGain)
{
    // Gain 0 with range +12: a 15 dB burst should push the offset close to, but never past, +12
    // dB.
    const auto boost = runBurst (OutputEq::bell, 0, 12, 15);
    // The fast follower ripples on a sine and now and then peeks just past the
    // 3 dB threshold: a small fraction of a dB, against 12 dB for a real burst.
    EXPECT_LT (boost.settledDb, 0.25f);
    EXPECT_GT (boost.extremeDb, 10.0f);
    EXPECT_LE (boost.extremeDb, 12.0f);
    EXPECT_GT (boost.distinctValues, 5);
    EXPECT_LT (boost.worstCurveErrorDb, 0.001);

    // A negative range pulls the gain down instead, here from a +3 dB bell towards -12 dB of
    // offset.
    const auto cut = runBurst (OutputEq::bell, 3, -12, 15);
    EXPECT_LT (cut.settledDb, 0.25f);
    EXPECT_LT (cut.extremeDb, -10.0f);
    EXPECT_GE (cut.extremeDb, -12.0f);
    EXPECT_LT (cut.worstCurveErrorDb, 0.001);

    // Shelves are dynamic too.
    EXPECT_GT (runBurst (OutputEq::lowShelf, 0, 6, 15).extremeDb, 4.0f);
}

TEST (OutputEqDynamic, OnlyBellAndShelvesWithARangeAreDynamic)
{
    struct Case
    {
        int type;
        double rangeDb;
        bool dynamic;
    };
    // Only bells and shelves can be dynamic, and only with |range| above 0.01. Here 0.01 and -0.01
    // stay static while 0.011 is dynamic. Pass and notch types never are, whatever their range.
    const Case cases[] = {
        { OutputEq::bell, 0.01, false },   { OutputEq::bell, -0.01, false },
        { OutputEq::bell, 0.011, true },   { OutputEq::highShelf, -3, true },
        { OutputEq::highPass, 12, false }, { OutputEq::lowPass, 12, false },
        { OutputEq::notch, -12, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " range " << c.rangeDb);
        EqBandSettings band{ true, c.type, 1000, 0, 1, c.rangeDb };
        EXPECT_EQ (OutputEq::isDynamic (band), c.dynamic);
        const auto run = runBurst (c.type, 0, c.rangeDb, 15);
        // A band that is not dynamic must report an offset of exactly zero through a whole burst.
        EXPECT_EQ (run.extremeDb != 0.0f, c.dynamic);
    }
}

TEST (OutputEqDynamic, CurveCanBeReadWhileAudioRuns)
{
    // Bell at 1 kHz, gain 0, range +12: whatever moment the curve is read at, its
    // centre gain is one of the offsets the audio applied, so within 0 .. +12 dB.
    const auto settings = singleBand (OutputEq::bell, 1000, 0, 1, 12);
    OutputEq eq;
    eq.prepare (48000);
    std::atomic<bool> stop{ false };

    // The audio thread keeps cycling bursts until the reader is done, so a busy
    // machine that starves one thread cannot make the reader miss the movement.
    std::thread audio (
        [&]
        {
            juce::Random random (12);
            juce::AudioBuffer<float> buffer (2, 256);
            for (int block = 0; !stop; ++block)
            {
                // Bursts of a 1 kHz tone over a quiet bed.
                const float level = (block / 40) % 2 == 0 ? 0.02f : 0.5f;
                for (int i = 0; i < 256; ++i)
                {
                    // 0.1309 rad per sample is about 1 kHz at 48 kHz. Taking block % 4000 keeps
                    // the argument bounded while the loop runs.
                    const auto value = level * (float) std::sin (0.1309 * ((block % 4000) * 256 + i)) +
                                       0.001f * (random.nextFloat() - 0.5f);
                    buffer.setSample (0, i, value);
                    buffer.setSample (1, i, value);
                }
                eq.process (buffer, 256, settings);
            }
        });

    double lowest = 100.0, highest = -100.0;
    int reads = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    // Reading continues until there are at least 20000 reads and one above 1 dB, with a ten-second
    // cap either way.
    while ((reads < 20000 || highest <= 1.0) && juce::Time::getMillisecondCounter() < deadline)
    {
        const double db = toDb (eq.getMagnitudeAt (1000, settings));
        lowest = std::min (lowest, db);
        highest = std::max (highest, db);
        ++reads;
    }
    stop = true;
    audio.join();

    // The tolerance allows for rounding when the offset is at exactly 0 dB.
    EXPECT_GE (lowest, -1e-9);
    EXPECT_LE (highest, 12.0 + 1e-9);
    EXPECT_GT (highest, 1.0); // the reads did see the band move
}

//==============================================================================
TEST (ProcessorEq, DefaultsAreTransparent)
{
    SlivverAudioProcessor processor;
    for (int i = 0; i < 20; ++i)
    {
        // i from 0 to 19 spans 20 Hz to 20 kHz in equal ratio steps.
        const float frequency = 20.0f * std::pow (1000.0f, (float) i / 19.0f); // 20 Hz .. 20 kHz
        EXPECT_NEAR (processor.getEqMagnitudeAt (frequency), 1.0f, 1e-6f) << frequency;
    }

    const auto settings = processor.readEqSettings();
    EXPECT_TRUE (settings.enabled);
    // The EQ is prepared directly, without the processor's prepareToPlay, to test it on default
    // settings alone.
    processor.outputEq.prepare (48000);
    const auto input = makeNoise (2, 4096, 11);
    auto buffer = input;
    processor.outputEq.process (buffer, buffer.getNumSamples(), settings);
    EXPECT_LE (maxDifference (buffer, input), 1e-6f);
}

TEST (ProcessorEq, ReadsBandsFromTheParameters)
{
    using Band = SlivverAudioProcessor::EqBandControl;
    SlivverAudioProcessor processor;
    // These lines check defaults: bands 0, 2 and 3 sit at 120 Hz, 8 kHz and 250 Hz, band 1 is
    // active and band 4 is not.
    EXPECT_FLOAT_EQ (processor.getEqBandValue (0, Band::frequency), 120.0f);
    EXPECT_FLOAT_EQ (processor.getEqBandValue (2, Band::frequency), 8000.0f);
    EXPECT_FLOAT_EQ (processor.getEqBandValue (3, Band::frequency), 250.0f);
    EXPECT_FLOAT_EQ (processor.getEqBandValue (1, Band::active), 1.0f);
    EXPECT_FLOAT_EQ (processor.getEqBandValue (4, Band::active), 0.0f);
    // Band indices outside 0..7 read as 0 instead of failing.
    EXPECT_EQ (processor.getEqBandValue (-1, Band::gain), 0.0f);
    EXPECT_EQ (processor.getEqBandValue (8, Band::gain), 0.0f);

    auto set = [&] (int band, Band control, float value)
    {
        // The layout has six controls per band, starting at parameter 10, ordered by
        // EqBandControl. Parameter 0 switches the whole EQ.
        auto* parameter = processor.eqParameters[10 + band * 6 + (int) control];
        // The parameter takes a normalised 0..1 value, so the real value is converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set (4, Band::active, 1.0f);
    // Type 4 maps to OutputEq::highShelf, as asserted below.
    set (4, Band::type, 4.0f);
    set (4, Band::frequency, 5000.0f);
    set (4, Band::gain, 6.0f);
    set (4, Band::width, 0.7f);
    set (4, Band::range, -3.0f);

    const auto band = processor.readEqSettings().bands[4];
    EXPECT_TRUE (band.active);
    EXPECT_EQ (band.type, (int) OutputEq::highShelf);
    EXPECT_NEAR (band.frequencyHz, 5000.0, 0.01);
    EXPECT_NEAR (band.gainDb, 6.0, 1e-4);
    EXPECT_NEAR (band.q, 0.7, 1e-5);
    EXPECT_NEAR (band.dynamicRangeDb, -3.0, 1e-4);

    // The shelf now shows on the curve; switching the EQ off flattens it.
    EXPECT_NEAR (toDb (processor.getEqMagnitudeAt (20000.0f)), 6.0, 0.2);
    // Normalised 0 switches the EQ off, and the curve must then be exactly flat.
    processor.eqParameters[0]->setValueNotifyingHost (0.0f);
    EXPECT_EQ (processor.getEqMagnitudeAt (20000.0f), 1.0f);
}

TEST (ProcessorEq, FiltersTheOutputOfEveryPlayingBlock)
{
    // A 440 Hz tone played with a 60 Hz low pass on band 5 loses ~40 dB; with the EQ
    // switched off it comes through at full level.
    auto playedRms = [] (bool eqOn)
    {
        constexpr double rate = 48000.0;
        SlivverAudioProcessor processor;
        // The processor is set up with no inputs, two outputs, 48 kHz and 512-sample blocks.
        processor.setPlayConfigDetails (0, 2, rate, 512);
        auto audio =
            std::make_shared<juce::AudioBuffer<float>> (makeSine (440.0, rate, (int) rate * 2, 0.5f));
        SlivverAudioProcessor::SourceData record;
        record.path = "/tmp/tone.wav";
        record.bpm = 120.0;
        record.parameterSlot = 0;
        SlivverAudioProcessor::LoadedSource loaded;
        loaded.path = record.path;
        loaded.buffer = audio;
        loaded.sampleRate = rate;
        loaded.bpm = 120.0;
        {
            // The sources are added under sourcesLock. The decoded audio is handed over directly
            // in loaded.buffer next to its record.
            const juce::ScopedLock lock (processor.sourcesLock);
            processor.sources.push_back (record);
            processor.loadedSources.push_back (loaded);
        }

        using Band = SlivverAudioProcessor::EqBandControl;
        auto set = [&] (int index, float value)
        {
            auto* parameter = processor.eqParameters[index];
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        set (0, eqOn ? 1.0f : 0.0f);
        // Index 4 here is the "band 5" of the comment above: a 60 Hz low pass with Q 0.7.
        set (10 + 4 * 6 + (int) Band::active, 1.0f);
        set (10 + 4 * 6 + (int) Band::type, (float) OutputEq::lowPass);
        set (10 + 4 * 6 + (int) Band::frequency, 60.0f);
        set (10 + 4 * 6 + (int) Band::width, 0.7f);
        // The processor is prepared only after every parameter is set.
        processor.prepareToPlay (rate, 512);

        juce::MidiBuffer midi;
        // A note on sits in the first block only. Clearing midi afterwards keeps the note held
        // with no further events.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        double sum = 0.0;
        for (int block = 0; block < 80; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            if (block >= 30) // well past the shifter's latency
                sum += std::pow (buffer.getRMSLevel (0, 0, 512), 2.0);
        }
        // Blocks 30..79 are 50 blocks, so this is the RMS of their mean square.
        return std::sqrt (sum / 50.0);
    };

    const double off = playedRms (false);
    const double on = playedRms (true);
    ASSERT_GT (off, 0.05);
    // The low pass must take the played level at least 30 dB below the EQ-off level.
    EXPECT_LT (toDb (on / off), -30.0);
}
