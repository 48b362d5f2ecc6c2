/*
 * Estimates tempo from a buffer in a fixed chain. Channels are mixed to mono and turned into a
 * log-energy envelope of 1024-sample frames spaced 256 samples apart. The envelope's rises become
 * a smoothed, zero-mean onset curve, which is autocorrelated at the lags between 300 and 70 BPM.
 * Each lag is scored with support from its double and half, the best peak is refined by a
 * parabola, a slow result may be doubled, and the tempo is rounded. Each stage is a pure function,
 * and any input that is too short, flat or weakly periodic yields 0.
 */
#include "sources/BpmDetection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace slivver
{
namespace
{
constexpr double minimumInputSeconds = 3.0;
constexpr double analysedSeconds = 90.0;
// (8960 - 1024) / 256 + 1 gives at least 32 frames to analyse.
constexpr int minimumAnalysedSamples = 8960;
constexpr int windowSize = 1024;
constexpr int hopSize = 256;
constexpr double envelopeScale = 1000.0;
constexpr double flatCurveLimit = 1.0e-8;
constexpr double slowestBpm = 70.0;
constexpr double fastestBpm = 300.0;
constexpr double doubleLagWeight = 0.35;
constexpr double halfLagWeight = 0.15;
constexpr double minimumPeakScore = 0.06;
constexpr double denominatorFloor = 1.0e-12;

/** Log-energy of each frame, channels mixed to mono in double precision. Frames
    overlap by three quarters, so the squares are summed once per hop-sized block
    and each frame adds up its four blocks. */
std::vector<double> frameEnvelope (const juce::AudioBuffer<float>& buffer, int frameCount)
{
    constexpr int blocksPerWindow = windowSize / hopSize;
    const int channels = buffer.getNumChannels();
    const double channelCount = channels;
    // Frame k sums blocks k to k + 3, so the last frame needs three blocks past frameCount. Its
    // reads end at (frameCount - 1) * 256 + 1024 samples, which stays within the analysed length.
    const int blockCount = frameCount + blocksPerWindow - 1;

    std::vector<double> blockEnergy ((size_t) blockCount);
    double mixed[hopSize];

    for (int b = 0; b < blockCount; ++b)
    {
        const int first = b * hopSize;
        std::fill (std::begin (mixed), std::end (mixed), 0.0);

        for (int c = 0; c < channels; ++c)
        {
            const float* samples = buffer.getReadPointer (c, first);
            for (int i = 0; i < hopSize; ++i)
                mixed[i] += (double) samples[i];
        }

        // Four accumulators each take every fourth sample, then are added pairwise. The result is
        // the block's sum of squared channel means.
        double sums[4] = {};
        for (int i = 0; i < hopSize; i += 4)
            for (int k = 0; k < 4; ++k)
                sums[k] += mixed[i + k] * mixed[i + k];
        // (sum / K) squared, with the division by K squared taken out of the loop.
        blockEnergy[(size_t) b] = ((sums[0] + sums[1]) + (sums[2] + sums[3])) / (channelCount * channelCount);
    }

    std::vector<double> envelope ((size_t) frameCount);
    for (int k = 0; k < frameCount; ++k)
    {
        double sumOfSquares = 0.0;
        for (int j = 0; j < blocksPerWindow; ++j)
            sumOfSquares += blockEnergy[(size_t) (k + j)];
        // The mean square over the 1024-sample window is compressed logarithmically, so loud
        // passages do not swamp quiet onsets. For example, a mean square of 0.01 gives log(11),
        // about 2.40.
        envelope[(size_t) k] = std::log (1.0 + envelopeScale * (sumOfSquares / windowSize));
    }

    return envelope;
}

/** Rises of the envelope, smoothed with 0.25/0.5/0.25 and with the mean removed. */
std::vector<double> onsetCurve (const std::vector<double>& envelope)
{
    const size_t count = envelope.size();
    std::vector<double> rises (count, 0.0);
    for (size_t k = 1; k < count; ++k)
        rises[k] = std::max (0.0, envelope[k] - envelope[k - 1]);

    // The first and last entries keep their unsmoothed rise, and the first rise is always 0.
    std::vector<double> smoothed (rises);
    for (size_t k = 1; k + 1 < count; ++k)
        smoothed[k] = 0.25 * rises[k - 1] + 0.5 * rises[k] + 0.25 * rises[k + 1];

    double mean = 0.0;
    for (double value : smoothed)
        mean += value;
    // The caller guarantees at least 32 frames, so count is never zero here.
    mean /= (double) count;

    for (double& value : smoothed)
        value -= mean;

    return smoothed;
}

double normalisedAutocorrelation (const std::vector<double>& curve, int lag)
{
    double numerator = 0.0, earlierEnergy = 0.0, laterEnergy = 0.0;
    for (size_t i = (size_t) lag; i < curve.size(); ++i)
    {
        const double later = curve[i];
        const double earlier = curve[i - (size_t) lag];
        numerator += later * earlier;
        earlierEnergy += earlier * earlier;
        laterEnergy += later * later;
    }

    const double denominator = std::sqrt (earlierEnergy * laterEnergy);
    // A stretch with no energy at this lag scores 0 instead of dividing by almost nothing.
    return denominator > denominatorFloor ? numerator / denominator : 0.0;
}
} // namespace

namespace bpmrules
{
double parabolaPeakOffset (double y0, double y1, double y2) noexcept
{
    const double curvature = y0 - 2.0 * y1 + y2;
    if (std::abs (curvature) <= 1.0e-9)
        return 0.0;
    // With y0 = 0.4, y1 = 0.6 and y2 = 0.5, the curvature is -0.3 and the offset is about +0.17, a
    // shift toward y2.
    return std::clamp (0.5 * (y0 - y2) / curvature, -0.5, 0.5);
}

double correctHalfTempo (double tempo, double halfLagCorrelation, double peakCorrelation) noexcept
{
    const bool likelyHalf = tempo < 135.0 && tempo * 2.0 <= fastestBpm;
    return likelyHalf && halfLagCorrelation >= 0.72 * peakCorrelation ? tempo * 2.0 : tempo;
}

double roundTempo (double tempo) noexcept
{
    const double oneDecimal = std::round (tempo * 10.0) / 10.0;
    const double whole = std::round (oneDecimal);
    // 119.93 becomes 119.9 and then snaps to 120. 119.8 stays 119.8, because it is 0.2 away from
    // the whole number.
    return std::abs (oneDecimal - whole) < 0.15 ? whole : oneDecimal;
}
} // namespace bpmrules

double detectBpmFromAudio (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int channels = buffer.getNumChannels();
    const int length = buffer.getNumSamples();

    // The negated comparison also rejects a NaN sample rate. Audio shorter than 3 seconds is
    // refused.
    if (!(sampleRate > 0.0) || channels <= 0 || length <= 0 ||
        length < (int) (minimumInputSeconds * sampleRate))
        return 0.0;

    const int analysedLength = (int) std::min ((double) length, std::trunc (analysedSeconds * sampleRate));
    if (analysedLength < minimumAnalysedSamples)
        return 0.0;

    const int frameCount = (analysedLength - windowSize) / hopSize + 1;
    const auto curve = onsetCurve (frameEnvelope (buffer, frameCount));

    double deviation = 0.0;
    for (double value : curve)
        deviation += value * value;
    if (deviation < flatCurveLimit)
        return 0.0;

    const double framesPerMinute = sampleRate / hopSize * 60.0;
    // At 44.1 kHz there are about 10335.94 frames per minute. The shortest lag is then
    // floor(34.45) = 34 (300 BPM) and the longest is ceil(147.66) = 148 (70 BPM).
    const int shortestLag = std::max (1, (int) std::floor (framesPerMinute / fastestBpm));
    const int longestLag = std::min ((int) std::ceil (framesPerMinute / slowestBpm), frameCount - 2);
    if (longestLag <= shortestLag)
        return 0.0;

    std::vector<double> correlation ((size_t) longestLag + 1, 0.0);
    for (int lag = shortestLag; lag <= longestLag; ++lag)
        correlation[(size_t) lag] = normalisedAutocorrelation (curve, lag);

    int bestLag = -1;
    double bestScore = 0.0;
    for (int lag = shortestLag; lag <= longestLag; ++lag)
    {
        double score = correlation[(size_t) lag];
        // A lag is favoured when the beat repeats at twice the lag (weight 0.35) and at half the
        // lag (weight 0.15, with integer halving). Because the comparison is strict, a tie keeps
        // the shorter lag.
        if (2 * lag <= longestLag)
            score += doubleLagWeight * std::max (0.0, correlation[(size_t) (2 * lag)]);
        if (lag / 2 >= shortestLag)
            score += halfLagWeight * std::max (0.0, correlation[(size_t) (lag / 2)]);

        if (bestLag < 0 || score > bestScore)
        {
            bestLag = lag;
            bestScore = score;
        }
    }

    if (bestLag < 0 || bestScore < minimumPeakScore)
        return 0.0;

    double lag = bestLag;
    // Refinement needs both neighbours inside the computed range. Entries below shortestLag are
    // never filled in.
    if (bestLag > shortestLag && bestLag < longestLag)
        lag += bpmrules::parabolaPeakOffset (correlation[(size_t) bestLag - 1], correlation[(size_t) bestLag],
                                             correlation[(size_t) bestLag + 1]);

    double tempo = framesPerMinute / lag;

    // The half-lag correlation is only looked at where the rule could apply.
    if (tempo < 135.0 && tempo * 2.0 <= fastestBpm)
    {
        // The half lag is clamped into the computed range, so the index is always valid. The peak
        // correlation used is the unrefined bestLag's.
        const int halfLag = std::clamp ((int) std::round (lag / 2.0), shortestLag, longestLag);
        tempo =
            bpmrules::correctHalfTempo (tempo, correlation[(size_t) halfLag], correlation[(size_t) bestLag]);
    }

    // Refinement can land just outside the range. For example, lag 148 at 44.1 kHz gives 69.84
    // BPM, which is rejected here.
    if (tempo < slowestBpm || tempo > fastestBpm)
        return 0.0;

    return bpmrules::roundTempo (tempo);
}

} // namespace slivver
