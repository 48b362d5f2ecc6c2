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
    int type = 0;              // 0 Bell, 1 High Pass, 2 Low Pass, 3 Low Shelf, 4 High Shelf, 5 Notch
    double frequencyHz = 1000.0;
    double gainDb = 0.0;
    double q = 1.0;
    double dynamicRangeDb = 0.0;
};

struct EqSettings
{
    bool enabled = true;
    std::array<EqBandSettings, 8> bands {};
};

/** The eight-band output EQ with dynamic Bell and shelf bands.

    Biquads run in double precision (transposed direct form II) on output channels
    0 and 1. Coefficients are recomputed once per 32-sample run. prepare() and
    reset() clear all filter states; process() is real-time safe.
*/
class OutputEq
{
public:
    static constexpr int numBands = 8;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Filters the first numSamples samples of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const EqSettings& settings) noexcept;

    /** Linear magnitude of the whole EQ at a frequency, including each band's current
        dynamic offset. Safe to call from another thread while process() runs. */
    double getMagnitudeAt (double frequencyHz, const EqSettings& settings, double sampleRate) const noexcept;

    /** Dynamic gain offset (dB) last applied by band b; 0 for inactive or static bands. */
    float getDynamicGainDb (int band) const noexcept;

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
    };

    double sampleRate = 44100.0;
    std::array<std::array<Biquad, 2>, numBands> mainFilters {};
    std::array<Biquad, numBands> detectorFilters {};
    std::array<float, numBands> bandFastEnvelope {};
    std::array<float, numBands> bandSlowEnvelope {};
    std::array<std::atomic<float>, numBands> bandDynamicGainDb {};
    bool eqWasEnabled = false;
};

} // namespace slivver
