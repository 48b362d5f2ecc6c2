#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace slivver::test
{
/** A sine of the given frequency (Hz) and amplitude. */
inline std::vector<float> makeSine (double frequencyHz, double sampleRate, int numSamples,
                                    float amplitude = 0.5f)
{
    std::vector<float> samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * frequencyHz * i / sampleRate);
    return samples;
}

/** Frequency (Hz) of the strongest component between lowHz and highHz of
    samples[start, start + length), from a Hann-windowed DFT scanned in 0.5 Hz steps
    and refined by a parabola through the peak. */
double dominantFrequency (const float* samples, int length, double sampleRate, double lowHz, double highHz);

/** Pearson correlation of a[i] and b[i] over n samples. */
double correlation (const float* a, const float* b, int n);

/** RMS of samples[start, start + length). */
double rms (const float* samples, int length);

} // namespace slivver::test
