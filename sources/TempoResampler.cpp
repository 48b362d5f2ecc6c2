/*
 * Changes the tempo of decoded audio by resampling, so that speed and pitch change together. The
 * output length is the input length scaled by sourceBpm / targetBpm, and output sample j is read
 * at input position j x targetBpm / sourceBpm by cubic interpolation between four neighbouring
 * samples.
 */
#include "sources/TempoResampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace slivver
{
int tempoResampledLength (int length, double sourceBpm, double targetBpm) noexcept
{
    // For example, 1000 samples at 120 BPM played at 100 BPM give 1200 samples.
    const double exact = (double) length * (sourceBpm / targetBpm);
    // Capped before rounding so that a very long result cannot overflow the conversion to int.
    const double limited = std::min (exact, (double) std::numeric_limits<int>::max());
    return std::max (1, (int) std::llround (limited));
}

void resampleToTempo (const juce::AudioBuffer<float>& source, double sourceBpm, double targetBpm,
                      juce::AudioBuffer<float>& destination) noexcept
{
    const int length = source.getNumSamples();
    const int outputLength = destination.getNumSamples();
    const int channels = std::min (source.getNumChannels(), destination.getNumChannels());
    if (length <= 0 || outputLength <= 0)
        return;

    const double step = targetBpm / sourceBpm;
    const double lastPosition = (double) (length - 1);
    const int last = length - 1;

    for (int c = 0; c < channels; ++c)
    {
        const float* in = source.getReadPointer (c);
        float* out = destination.getWritePointer (c);

        for (int j = 0; j < outputLength; ++j)
        {
            // Positions past the last input sample are clamped to it, so the tail of the output
            // repeats that sample.
            const double t = std::clamp ((double) j * step, 0.0, lastPosition);
            const int i = std::clamp ((int) std::floor (t), 0, last);
            const float f = (float) (t - (double) i);

            const float y0 = in[std::max (i - 1, 0)];
            const float y1 = in[i];
            const float y2 = in[std::min (i + 1, last)];
            const float y3 = in[std::min (i + 2, last)];

            // The interpolating cubic in Horner form: at f = 0 it gives y1 exactly, and at f = 1
            // it gives y2.
            out[j] = y1 + f * (0.5f * (y2 - y0) + f * ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) +
                                                       f * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
        }
    }
}

} // namespace slivver
