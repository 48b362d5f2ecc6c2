/*
 * Implements the eight-band output EQ that filters channels 0 and 1 of a buffer in place, one band
 * after another. prepare() derives the follower smoothing factors from the sample rate and clears
 * all state. process() builds each active band's gain-free Shape once per block and designs a
 * band-pass detector from it. A static band gets its coefficients once per block, while a dynamic
 * band recomputes them every 32-sample run from its detector's fast and slow levels. Filter and
 * follower state lives in members between blocks, is copied into a BandRunState for the inner loop
 * and then written back. Each band's offset is published through atomics, which getMagnitudeAt()
 * and getDynamicGainDb() read.
 */
#include "engine/OutputEq.h"

#include <cmath>
#include <complex>

namespace slivver
{
namespace
{
constexpr double minFrequencyHz = 20.0;
constexpr double maxFrequencyFraction = 0.45; // of the sample rate, safely below Nyquist
// Floor on Q: non-Bell types always keep it, and a Bell uses it only when its own Q is not
// positive.
constexpr double minWidth = 0.15;
// With the span below, a band reaches its full range when the fast level is 3 + 12 = 15 dB above
// the slow level; at 9 dB above it gets (9 - 3) / 12 = half.
constexpr double dynamicThresholdDb = 3.0;
constexpr double dynamicSpanDb = 12.0;
// 1e-6 is exactly -120 dB, so this floor and minLevelDb agree.
constexpr double minEnvelope = 0.000001;
constexpr double minLevelDb = -120.0;
// While the slow level is below this, it jumps straight to the current level instead of rising
// over 0.7 s, so after silence or a reset the average starts from the signal rather than from
// zero.
constexpr double slowRestartLevel = 0.00001;

// Transposed direct form II step with normalised coefficients (a0 = 1); z1 and z2 carry the filter
// from sample to sample and from block to block.
inline double processSample (double x, const OutputEq::Coefficients& c, double& z1, double& z2) noexcept
{
    const double y = c.b0 * x + z1;
    z1 = (c.b1 * x + z2) - c.a1 * y; // ordered so that only a multiply and a subtraction wait for y
    z2 = c.b2 * x - c.a2 * y;
    return y;
}

/** Working state of one band over a block, kept in registers. */
struct BandRunState
{
    // Left, right and detector filter states plus the fast and slow levels, copied from the
    // members before a band's runs and stored back after them.
    double z1L, z2L, z1R, z2R, z1D, z2D, fast, slow;
};

// Per-sample one-pole weights kept from the previous level; the closer to 1, the slower the
// follower.
struct FollowerCoefficients
{
    double attack, release, slow;
};

/** One run of samples through a band: the detector and its followers (when
    `detect`), then both channels, sample by sample. The three recursions are
    independent, so interleaving them lets their latencies overlap. */
template <bool detect, bool stereo>
void processRun (float* left, float* right, int start, int end, const OutputEq::Coefficients& c,
                 const OutputEq::Coefficients& detector, const FollowerCoefficients& k,
                 BandRunState& s) noexcept
{
    for (int i = start; i < end; ++i)
    {
        const double xL = left[i];
        const double xR = stereo ? (double) right[i] : 0.0;

        if constexpr (detect)
        {
            // The detector hears the average of both channels, so a signal on one side only counts
            // at half level.
            const double x = stereo ? 0.5 * (xL + xR) : xL;
            const double level = std::abs (processSample (x, detector, s.z1D, s.z2D));
            // Attack while the level rises above the fast follower, release otherwise; e.g. at 48
            // kHz the attack weight is exp(-1000/576000) ≈ 0.99827.
            const double a = level > s.fast ? k.attack : k.release;
            // The levels are single precision between samples, like the stored ones.
            s.fast = (float) ((1.0 - a) * level + a * s.fast);
            // The slow follower uses one time constant in both directions.
            s.slow = (float) (s.slow < slowRestartLevel ? level : level * (1.0 - k.slow) + s.slow * k.slow);
        }

        // Left and right keep separate states but share one set of coefficients.
        left[i] = (float) processSample (xL, c, s.z1L, s.z2L);
        if constexpr (stereo)
            right[i] = (float) processSample (xR, c, s.z1R, s.z2R);
    }
}

// Clamps before the log so silence gives -120 dB instead of minus infinity; e.g. an envelope of
// 0.01 gives -40 dB.
inline double levelDb (float envelope) noexcept
{
    return std::max (20.0 * std::log10 (std::max ((double) envelope, minEnvelope)), minLevelDb);
}
} // namespace

void OutputEq::prepare (double newSampleRate) noexcept
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    sampleRate.store (rate, std::memory_order_relaxed);
    // Each weight is exp(-1 / (T * rate)) with T in seconds; e.g. 12 ms at 44100 Hz gives
    // exp(-1000/529200) ≈ 0.99811.
    attackCoefficient = std::exp (-1000.0 / (12.0 * rate));   // 12 ms
    releaseCoefficient = std::exp (-1000.0 / (180.0 * rate)); // 180 ms
    slowCoefficient = std::exp (-1.0 / (0.7 * rate));         // 0.7 s
    // Runs after the rate change so that no state from the old rate survives.
    reset();
}

void OutputEq::reset() noexcept
{
    clearStates();
    for (auto& gain : bandDynamicGainDb)
        gain.store (0.0f, std::memory_order_relaxed);
    eqWasEnabled = false;
}

// Zeroes every filter state and both follower levels of each band, but leaves the published
// dynamic offsets alone.
void OutputEq::clearStates() noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        for (auto& filter : mainFilters[(size_t) b])
            filter.z1 = filter.z2 = 0.0;
        detectorFilters[(size_t) b].z1 = detectorFilters[(size_t) b].z2 = 0.0;
        bandFastEnvelope[(size_t) b] = 0.0f;
        bandSlowEnvelope[(size_t) b] = 0.0f;
    }
}

bool OutputEq::isDynamic (const EqBandSettings& band) noexcept
{
    const int type = sanitiseType (band.type);
    // Only the gain-bearing types can be dynamic, and the 0.01 dB margin treats a tiny range as
    // static.
    return (type == bell || type == lowShelf || type == highShelf) && std::abs (band.dynamicRangeDb) > 0.01;
}

// The frequency is clamped to 20 Hz .. 0.45 * rate; e.g. 30 kHz at 48 kHz becomes 21.6 kHz. alpha
// = sin(w0) / (2Q) is shared by the main filter and the detector.
OutputEq::Shape OutputEq::makeShape (const EqBandSettings& band, double rate) noexcept
{
    const double f = band.frequencyHz < minFrequencyHz
                         ? minFrequencyHz
                         : std::min (band.frequencyHz, maxFrequencyFraction * rate);
    const double w0 = juce::MathConstants<double>::twoPi * f / rate;

    // The Bell takes its width as it is; the other types keep a floor so a tiny
    // width cannot make them ring. A non-positive width would divide by zero, so
    // the Bell falls back to the same floor there.
    double q = band.q;
    if (sanitiseType (band.type) != bell || q <= 0.0)
        q = std::max (q, minWidth);

    return { std::cos (w0), std::sin (w0) / (2.0 * q) };
}

OutputEq::Coefficients OutputEq::makeCoefficients (int type, const Shape& shape, double totalGainDb) noexcept
{
    const double cosW0 = shape.cosW0;
    const double alpha = shape.alpha;
    // A is the square root of the linear gain; e.g. +6 dB gives 10^(6/40) ≈ 1.413. High Pass, Low
    // Pass and Notch ignore it.
    const double A = std::pow (10.0, totalGainDb / 40.0);
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

    switch (type)
    {
    case highPass:
        b0 = b2 = (1.0 + cosW0) / 2.0;
        b1 = -(1.0 + cosW0);
        a0 = 1.0 + alpha;
        a1 = -2.0 * cosW0;
        a2 = 1.0 - alpha;
        break;
    case lowPass:
        b0 = b2 = (1.0 - cosW0) / 2.0;
        b1 = 1.0 - cosW0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cosW0;
        a2 = 1.0 - alpha;
        break;
    case lowShelf:
    {
        const double twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;
        b0 = A * ((A + 1.0) - (A - 1.0) * cosW0 + twoRootAAlpha);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW0);
        b2 = A * ((A + 1.0) - (A - 1.0) * cosW0 - twoRootAAlpha);
        a0 = (A + 1.0) + (A - 1.0) * cosW0 + twoRootAAlpha;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosW0);
        a2 = (A + 1.0) + (A - 1.0) * cosW0 - twoRootAAlpha;
        break;
    }
    case highShelf:
    {
        const double twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;
        b0 = A * ((A + 1.0) + (A - 1.0) * cosW0 + twoRootAAlpha);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW0);
        b2 = A * ((A + 1.0) + (A - 1.0) * cosW0 - twoRootAAlpha);
        a0 = (A + 1.0) - (A - 1.0) * cosW0 + twoRootAAlpha;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW0);
        a2 = (A + 1.0) - (A - 1.0) * cosW0 - twoRootAAlpha;
        break;
    }
    case notch:
        b0 = b2 = 1.0;
        b1 = -2.0 * cosW0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cosW0;
        a2 = 1.0 - alpha;
        break;
    // The callers pass a type that has already gone through sanitiseType, so default covers
    // nothing that reaches here from them.
    case bell:
    default:
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cosW0;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * cosW0;
        a2 = 1.0 - alpha / A;
        break;
    }

    // Everything is divided by a0 so that the stored set has a0 = 1, as processSample assumes.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

OutputEq::Coefficients OutputEq::makeCoefficients (const EqBandSettings& band, double totalGainDb,
                                                   double rate) noexcept
{
    return makeCoefficients (sanitiseType (band.type), makeShape (band, rate), totalGainDb);
}

// Reads the stored float levels, so the caller must store the run's current levels first. Example:
// fast 9 dB above slow with a range of -6 dB gives -6 * (9 - 3) / 12 = -3 dB. Up to 3 dB above
// gives 0, and 15 dB or more gives the full range.
float OutputEq::dynamicOffsetDb (int band, double rangeDb) const noexcept
{
    const double aboveAverageDb =
        levelDb (bandFastEnvelope[(size_t) band]) - levelDb (bandSlowEnvelope[(size_t) band]);
    return (float) (rangeDb * juce::jlimit (0.0, 1.0, (aboveAverageDb - dynamicThresholdDb) / dynamicSpanDb));
}

void OutputEq::process (juce::AudioBuffer<float>& buffer, int numSamples, const EqSettings& settings) noexcept
{
    if (!settings.enabled)
    {
        eqWasEnabled = false;
        return;
    }

    // Coming back on: old states belong to audio that was never filtered.
    if (!eqWasEnabled)
        clearStates();
    eqWasEnabled = true;

    // Never reads past the buffer; only channels 0 and 1 are filtered and any others pass
    // untouched.
    numSamples = std::min (numSamples, buffer.getNumSamples());
    const int numChannels = std::min (2, buffer.getNumChannels());
    // With no channels this stays null: each band still updates its coefficients and skips the
    // filtering.
    float* const left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* const right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const double rate = getSampleRate();

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = settings.bands[(size_t) b];
        auto& gainDb = bandDynamicGainDb[(size_t) b];

        if (!band.active)
        {
            // An inactive band publishes 0 dB but keeps its filter states untouched.
            gainDb.store (0.0f, std::memory_order_relaxed);
            continue;
        }

        const int type = sanitiseType (band.type);
        const bool dynamic = isDynamic (band);
        const Shape shape = makeShape (band, rate);

        auto& filters = mainFilters[(size_t) b];
        auto& detector = detectorFilters[(size_t) b];
        {
            // Band-pass with 0 dB peak gain at the band's frequency.
            const double a0 = 1.0 + shape.alpha;
            // Built from the band's own Shape, so the detector follows its frequency and width; it
            // is set even for static bands, though only dynamic runs use it.
            detector.c = { shape.alpha / a0, 0.0, -shape.alpha / a0, -2.0 * shape.cosW0 / a0,
                           (1.0 - shape.alpha) / a0 };
        }

        if (!dynamic)
        {
            gainDb.store (0.0f, std::memory_order_relaxed);
            // Static band: both channels' coefficients are set once per block from the plain gain.
            filters[0].c = filters[1].c = makeCoefficients (type, shape, band.gainDb);
        }

        if (left == nullptr)
            continue;

        // A static band whose filter is an exact identity (0 dB: numerator equal to
        // denominator) and at rest passes every sample through unchanged and stays at
        // rest, so running it would only cost time (the default low, mid and high
        // bands are such bands).
        const auto& c = filters[0].c;
        if (!dynamic && c.b0 == 1.0 && c.b1 == c.a1 && c.b2 == c.a2 && filters[0].z1 == 0.0 &&
            filters[0].z2 == 0.0 && filters[1].z1 == 0.0 && filters[1].z2 == 0.0)
            continue;

        BandRunState state{ filters[0].z1,
                            filters[0].z2,
                            filters[1].z1,
                            filters[1].z2,
                            detector.z1,
                            detector.z2,
                            bandFastEnvelope[(size_t) b],
                            bandSlowEnvelope[(size_t) b] };
        const FollowerCoefficients followers{ attackCoefficient, releaseCoefficient, slowCoefficient };

        // A dynamic band's gain can change only at run boundaries; e.g. a 100-sample block is run
        // as 0-31, 32-63, 64-95 and 96-99.
        for (int start = 0; start < numSamples; start += runLength)
        {
            const int end = std::min (start + runLength, numSamples);

            if (dynamic)
            {
                // Stores the running levels so that dynamicOffsetDb sees the levels reached by the
                // end of the previous run.
                bandFastEnvelope[(size_t) b] = (float) state.fast;
                bandSlowEnvelope[(size_t) b] = (float) state.slow;
                const float offsetDb = dynamicOffsetDb (b, band.dynamicRangeDb);
                gainDb.store (offsetDb, std::memory_order_relaxed);
                // The offset adds to the band's own gain; e.g. +4 dB with an offset of -3 dB
                // designs a +1 dB filter.
                filters[0].c = filters[1].c = makeCoefficients (type, shape, band.gainDb + offsetDb);

                if (right != nullptr)
                    processRun<true, true> (left, right, start, end, filters[0].c, detector.c, followers,
                                            state);
                else
                    processRun<true, false> (left, right, start, end, filters[0].c, detector.c, followers,
                                             state);
            }
            else if (right != nullptr)
                processRun<false, true> (left, right, start, end, filters[0].c, detector.c, followers, state);
            else
                processRun<false, false> (left, right, start, end, filters[0].c, detector.c, followers,
                                          state);
        }

        // Writes the states back so the next block continues from the same filter and follower
        // state.
        filters[0].z1 = state.z1L;
        filters[0].z2 = state.z2L;
        filters[1].z1 = state.z1R;
        filters[1].z2 = state.z2R;
        detector.z1 = state.z1D;
        detector.z2 = state.z2D;
        bandFastEnvelope[(size_t) b] = (float) state.fast;
        bandSlowEnvelope[(size_t) b] = (float) state.slow;
    }
}

// Evaluates each active band's H = (b0 + b1 z + b2 z^2) / (1 + a1 z + a2 z^2), where z stands for
// e^(-jw), and multiplies the magnitudes because the bands run in series. Each band includes its
// last published dynamic offset, so the curve shows the latest run rather than only the static
// setting.
double OutputEq::getMagnitudeAt (double frequencyHz, const EqSettings& settings) const noexcept
{
    if (!settings.enabled)
        return 1.0;

    const double rate = getSampleRate();
    const double w = juce::MathConstants<double>::twoPi * frequencyHz / rate;
    const std::complex<double> z = std::polar (1.0, -w);
    const std::complex<double> z2 = z * z;
    double magnitude = 1.0;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = settings.bands[(size_t) b];
        if (!band.active)
            continue;

        const double offsetDb = bandDynamicGainDb[(size_t) b].load (std::memory_order_relaxed);
        const auto c = makeCoefficients (band, band.gainDb + offsetDb, rate);
        magnitude *= std::abs ((c.b0 + c.b1 * z + c.b2 * z2) / (1.0 + c.a1 * z + c.a2 * z2));
    }

    return magnitude;
}

// Out-of-range band indices read as 0 dB.
float OutputEq::getDynamicGainDb (int band) const noexcept
{
    if (band < 0 || band >= numBands)
        return 0.0f;
    return bandDynamicGainDb[(size_t) band].load (std::memory_order_relaxed);
}

} // namespace slivver
