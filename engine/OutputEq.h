#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace slivver
{
/** The settings of one EQ band for one block, read from the parameters. */
struct EqBandSettings
{
    bool active = false;
    int type = 0;                // 0 Bell, 1 High Pass, 2 Low Pass, 3 Low Shelf, 4 High Shelf, 5 Notch
    double frequencyHz = 1000.0; // Hz, clamped to 20 .. 0.45 * sample rate when used
    double gainDb = 0.0;         // dB; ignored by High Pass, Low Pass and Notch
    double q = 1.0;              // width (Q)
    double dynamicRangeDb = 0.0; // dB; the most the dynamic detector may add (or cut)
};

struct EqSettings
{
    bool enabled = true;
    std::array<EqBandSettings, 8> bands{};
};

/** The eight-band output EQ with dynamic Bell and shelf bands.

    Each band is a cookbook biquad run in double precision (transposed direct form II)
    on output channels 0 and 1; bands filter the block one after another, in place.
    Coefficients are recomputed once per 32-sample run so that a dynamic band's gain
    can follow its detector. A dynamic band measures its region with a band-pass
    detector; when the fast level rises more than 3 dB above the slow (0.7 s) level
    the band's gain moves towards its range, reaching it at 15 dB above.

    prepare() and reset() clear all filter states; process() is real-time safe and
    getMagnitudeAt() may be called from another thread while process() runs.
*/
class OutputEq
{
public:
    static constexpr int numBands = 8;
    static constexpr int runLength = 32;

    enum Type
    {
        bell,
        highPass,
        lowPass,
        lowShelf,
        highShelf,
        notch
    };

    /** Normalised biquad coefficients (a0 = 1). */
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** Sets the sample rate (Hz; a non-positive rate counts as 44100) and clears all state. */
    void prepare (double sampleRate) noexcept;

    /** Clears filter states, detector levels and dynamic offsets. */
    void reset() noexcept;

    /** Filters the first numSamples samples of channels 0 and 1 of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const EqSettings& settings) noexcept;

    /** Linear magnitude of the whole EQ at a frequency (Hz), with each band's current
        dynamic offset. 1 when the EQ is off. Safe to call from another thread while
        process() runs. */
    double getMagnitudeAt (double frequencyHz, const EqSettings& settings) const noexcept;

    /** Dynamic gain offset (dB) last applied by band b; 0 for inactive or static bands. */
    float getDynamicGainDb (int band) const noexcept;

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    /** The band's main-filter coefficients at a sample rate (Hz) for a total gain (dB),
        with the frequency clamp and the width rules applied. */
    static Coefficients makeCoefficients (const EqBandSettings& band, double totalGainDb,
                                          double sampleRate) noexcept;

    /** Type from the band's setting; anything outside 0..5 is a Bell. */
    static int sanitiseType (int type) noexcept { return type >= bell && type <= notch ? type : bell; }

    /** Bell and shelf bands with |range| > 0.01 dB follow their detector. */
    static bool isDynamic (const EqBandSettings& band) noexcept;

private:
    struct Biquad
    {
        Coefficients c;
        double z1 = 0.0, z2 = 0.0;
    };

    /** The parts of a band's design that do not depend on its gain. */
    struct Shape
    {
        double cosW0 = 1.0, alpha = 0.0;
    };

    static Shape makeShape (const EqBandSettings& band, double sampleRate) noexcept;
    static Coefficients makeCoefficients (int type, const Shape& shape, double totalGainDb) noexcept;
    float dynamicOffsetDb (int band, double rangeDb) const noexcept;
    void clearStates() noexcept;

    std::atomic<double> sampleRate{ 44100.0 };
    double attackCoefficient = 0.0, releaseCoefficient = 0.0, slowCoefficient = 0.0;

    std::array<std::array<Biquad, 2>, numBands> mainFilters{};
    std::array<Biquad, numBands> detectorFilters{};
    std::array<float, numBands> bandFastEnvelope{};
    std::array<float, numBands> bandSlowEnvelope{};
    std::array<std::atomic<float>, numBands> bandDynamicGainDb{};
    bool eqWasEnabled = false;
};

} // namespace slivver
