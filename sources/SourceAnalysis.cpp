#include "sources/SourceAnalysis.h"

#include <algorithm>
#include <cmath>

namespace slivver
{
std::vector<float> computeWaveformOverview (const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> overview ((size_t)waveformOverviewSize, 0.0f);
    const int length = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (length <= 0 || channels <= 0)
        return overview;

    for (int k = 0; k < waveformOverviewSize; ++k)
    {
        const auto first = (int)((double)k / waveformOverviewSize * length);
        const auto end = std::min ((int)((double)(k + 1) / waveformOverviewSize * length), length);
        if (end <= first)
            continue;

        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, first), end - first);
            peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
        }
        overview[(size_t)k] = std::min (peak, 1.0f);
    }

    return overview;
}

int onsetHopSize (double sampleRate) noexcept
{
    const auto hop = (int)(sampleRate * 0.01);
    return hop < 2 ? 1 : hop;
}

double findOnsetPosition (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int length = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (!(sampleRate > 0.0) || length <= 0 || channels <= 0)
        return 0.0;

    const int hop = onsetHopSize (sampleRate);
    const int frameCount = length / hop + (length % hop != 0 ? 1 : 0);

    // One RMS value per frame; a frame is only a candidate if the next one is loud
    // too, so a lone click does not count as the start of the music.
    std::vector<float> levels ((size_t)frameCount);
    float peak = 0.0f;

    for (int i = 0; i < frameCount; ++i)
    {
        const int first = i * hop;
        const int end = std::min (first + hop, length);
        double sumOfSquares = 0.0;

        for (int c = 0; c < channels; ++c)
        {
            const float* samples = buffer.getReadPointer (c);
            for (int n = first; n < end; ++n)
                sumOfSquares += (double)samples[n] * (double)samples[n];
        }

        levels[(size_t)i] = (float)std::sqrt (sumOfSquares / ((double)(end - first) * channels));
        peak = std::max (peak, levels[(size_t)i]);
    }

    const float threshold = std::max (peak * 0.08f, 0.003f);

    for (int i = 0; i < frameCount; ++i)
    {
        const bool loud = levels[(size_t)i] >= threshold;
        const bool nextLoud = i + 1 >= frameCount || levels[(size_t)i + 1] >= threshold;
        if (loud && nextLoud)
            return (double)(i * hop) / (double)length;
    }

    return 0.0;
}

} // namespace slivver
