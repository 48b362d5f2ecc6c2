/*
 * Signal measures for playback tests: the frequency of the strongest component in a band, the
 * Pearson correlation of two signals, and RMS level.
 */
#include "support/PlaybackSignals.h"

#include <algorithm>

namespace slivver::test
{
double dominantFrequency (const float* samples, int length, double sampleRate, double lowHz, double highHz)
{
    std::vector<double> windowed ((size_t) length);
    for (int i = 0; i < length; ++i)
        windowed[(size_t) i] = samples[i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * i / (length - 1)));

    // One DFT bin at an arbitrary frequency; the phasor is advanced by a rotation each sample,
    // trading per-sample sin/cos for slowly accumulating rounding.
    auto magnitudeAt = [&] (double hz)
    {
        // Rotating phasor instead of a sin/cos per sample.
        const double step = 2.0 * M_PI * hz / sampleRate;
        const double cosStep = std::cos (step), sinStep = std::sin (step);
        double c = 1.0, s = 0.0, re = 0.0, im = 0.0;
        for (double x : windowed)
        {
            re += x * c;
            im -= x * s;
            const double nc = c * cosStep - s * sinStep;
            s = s * cosStep + c * sinStep;
            c = nc;
        }
        return std::sqrt (re * re + im * im);
    };

    const double stepHz = 0.5;
    double bestHz = lowHz, best = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += stepHz)
        if (const double m = magnitudeAt (hz); m > best)
            best = m, bestHz = hz;

    const double left = magnitudeAt (bestHz - stepHz), right = magnitudeAt (bestHz + stepHz);
    const double denominator = left - 2.0 * best + right;
    // Vertex of the parabola through the three magnitudes, in steps; e.g. left 1.5, best 2, right
    // 1 gives denominator -1.5 and shift -0.167, moving the estimate 0.083 Hz toward the left.
    const double shift = denominator != 0.0 ? 0.5 * (left - right) / denominator : 0.0;
    return bestHz + std::clamp (shift, -0.5, 0.5) * stepHz;
}

double correlation (const float* a, const float* b, int n)
{
    double meanA = 0.0, meanB = 0.0;
    for (int i = 0; i < n; ++i)
        meanA += a[i], meanB += b[i];
    meanA /= n;
    meanB /= n;

    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = a[i] - meanA, y = b[i] - meanB;
        ab += x * y, aa += x * x, bb += y * y;
    }
    // Gives 0 when either signal is constant, since the correlation is undefined then.
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

double rms (const float* samples, int length)
{
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += (double) samples[i] * samples[i];
    // An empty range gives 0 instead of dividing by zero.
    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

} // namespace slivver::test
