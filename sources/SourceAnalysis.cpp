/*
 * Computes, in one pass over a decoded buffer, the peak of each overview stretch and the RMS level
 * of each onset frame, then picks the first onset from those levels. The walk splits the audio
 * into segments that end at every frame boundary and every stretch boundary, so each sample of
 * each channel is read once and counted in exactly one frame and one stretch. The two
 * single-purpose functions call the combined one; a sample rate of 0 leaves out the onset sums.
 */
#include "sources/SourceAnalysis.h"

#include <algorithm>
#include <cmath>

namespace slivver
{
namespace
{
/** Four running sums, so that the additions do not wait on one another. */
double sumOfSquaresInDouble (const float* samples, int count) noexcept
{
    // Squares are summed in double over blocks of four, and the remaining count % 4 samples go
    // into sums[0]: for count 10, samples 0 to 7 fill the four sums and 8 and 9 are added to the
    // first.
    double sums[4] = {};
    int n = 0;
    for (; n + 4 <= count; n += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += (double) samples[n + k] * (double) samples[n + k];
    for (; n < count; ++n)
        sums[0] += (double) samples[n] * (double) samples[n];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

float peakMagnitude (const float* samples, int count) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
    return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
}

/** The first frame at or above the threshold whose follower is too (the last frame
    needs none), as a fraction of the length; 0 when there is none. */
double firstOnset (const std::vector<float>& levels, float peak, int hop, int length)
{
    // The threshold is relative to the loudest frame but has a floor: peak 0.5 gives 0.04, while
    // peak 0.02 would give 0.0016 and is raised to 0.003.
    const float threshold = std::max (peak * 0.08f, 0.003f);
    const int frameCount = (int) levels.size();

    for (int i = 0; i < frameCount; ++i)
    {
        const bool loud = levels[(size_t) i] >= threshold;
        // The last frame counts as having a loud follower, so a single loud final frame qualifies.
        const bool nextLoud = i + 1 >= frameCount || levels[(size_t) i + 1] >= threshold;
        if (loud && nextLoud)
            return (double) (i * hop) / (double) length;
    }
    return 0.0;
}
} // namespace

int onsetHopSize (double sampleRate) noexcept
{
    // At 44100 Hz a frame is 441 samples; rates below 200 Hz give 0 or 1 and are raised to 1, so
    // the frame count below never divides by zero.
    const auto hop = (int) (sampleRate * 0.01);
    return hop < 2 ? 1 : hop;
}

SourceAudioAnalysis analyseSourceAudio (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    SourceAudioAnalysis result;
    result.overview.assign ((size_t) waveformOverviewSize, 0.0f);

    const int length = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (length <= 0 || channels <= 0)
        return result;

    const bool findOnset = sampleRate > 0.0;
    // Without a usable rate one frame spans the whole buffer, and its level is never read.
    const int hop = findOnset ? onsetHopSize (sampleRate) : length;
    // Rounds up so that a partial last frame gets its own level: 1000 samples with hop 441 give 2
    // full frames and one of 118 samples, 3 in all.
    const int frameCount = length / hop + (length % hop != 0 ? 1 : 0);
    std::vector<float> levels ((size_t) frameCount, 0.0f);

    // Stretch k ends at floor((k + 1) / 8192 x length), capped at length; with 100 samples the
    // first 81 stretches end at 0 and so hold no sample.
    const auto stretchEnd = [length] (int k)
    { return std::min ((int) ((double) (k + 1) / waveformOverviewSize * length), length); };

    // Walk the audio in segments that end at every frame and every stretch boundary,
    // so that each segment belongs to exactly one of each.
    int position = 0, frame = 0, stretch = 0;
    int frameEnd = std::min (hop, length);
    double frameSum = 0.0;
    float stretchPeak = 0.0f, loudestFrame = 0.0f;

    while (position < length)
    {
        // Closes every stretch that ends at or before the current position; stretches holding no
        // sample are written with the peak just reset, 0.
        while (stretchEnd (stretch) <= position)
        {
            result.overview[(size_t) stretch++] = std::min (stretchPeak, 1.0f);
            stretchPeak = 0.0f;
        }

        const int segmentEnd = std::min (frameEnd, stretchEnd (stretch));
        const int count = segmentEnd - position;
        for (int c = 0; c < channels; ++c)
        {
            const float* samples = buffer.getReadPointer (c, position);
            stretchPeak = std::max (stretchPeak, peakMagnitude (samples, count));
            if (findOnset)
                frameSum += sumOfSquaresInDouble (samples, count);
        }
        position = segmentEnd;

        if (position == frameEnd)
        {
            // The last frame may be shorter than hop, so its RMS divides by its own sample count
            // times the channels rather than by a full frame.
            const int frameLength = frameEnd - frame * hop;
            const auto level = (float) std::sqrt (frameSum / ((double) frameLength * channels));
            levels[(size_t) frame++] = level;
            loudestFrame = std::max (loudestFrame, level);
            frameSum = 0.0;
            frameEnd = std::min (frameEnd + hop, length);
        }
    }

    // The stretch ending at the buffer's end is still open when the walk stops, so its peak is
    // written here.
    if (stretch < waveformOverviewSize)
        result.overview[(size_t) stretch] = std::min (stretchPeak, 1.0f);

    if (findOnset)
        result.onsetPosition = firstOnset (levels, loudestFrame, hop, length);

    return result;
}

std::vector<float> computeWaveformOverview (const juce::AudioBuffer<float>& buffer)
{
    return analyseSourceAudio (buffer, 0.0).overview;
}

double findOnsetPosition (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // The negated test also rejects NaN, and the whole pass is skipped.
    if (!(sampleRate > 0.0))
        return 0.0;
    return analyseSourceAudio (buffer, sampleRate).onsetPosition;
}

} // namespace slivver
