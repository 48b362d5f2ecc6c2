/*
 * Taps the output on the audio thread for the editor's displays. Each sample's channel average
 * goes into a spectrum ring. For each bucket of samples, the peak and the colour code of the
 * source behind that peak go into a monitor ring. Values shared with the UI are relaxed atomics.
 * The bucket accumulators and the colour delay line are plain members that only capture touches,
 * and they carry a partly filled bucket across blocks.
 */
#include "engine/OutputAnalysisTaps.h"

#include <cmath>

namespace slivver
{
namespace
{
// Both rings index with a mask, and a mask equals modulo only for power-of-two sizes.
static_assert ((OutputAnalysisTaps::numMonitorBuckets & (OutputAnalysisTaps::numMonitorBuckets - 1)) == 0,
               "the monitor ring index is a mask");
static_assert ((OutputAnalysisTaps::spectrumSize & (OutputAnalysisTaps::spectrumSize - 1)) == 0,
               "the spectrum ring index is a mask");

constexpr std::uint64_t monitorMask = OutputAnalysisTaps::numMonitorBuckets - 1;
constexpr std::uint64_t spectrumMask = OutputAnalysisTaps::spectrumSize - 1;
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

OutputAnalysisTaps::OutputAnalysisTaps()
{
    // std::atomic elements start uninitialised.
    clearDisplays();
    colourDelayLine.assign (1, noColour);
}

void OutputAnalysisTaps::clearDisplays() noexcept
{
    for (auto& peak : monitorPeaks)
        peak.store (0.0f, relaxed);
    for (auto& colour : monitorColours)
        colour.store (noColour, relaxed);
    for (auto& sample : spectrumFifo)
        sample.store (0.0f, relaxed);
}

void OutputAnalysisTaps::prepare (double sampleRate, int latencySamples)
{
    // Buckets are sized so that numMonitorBuckets of them span two seconds. At 48 kHz with 256
    // buckets that is 96000 / 256 = 375 samples, and the max keeps it at 1 or more.
    samplesPerBucket.store (std::max (1, (int) (sampleRate * 2.0 / numMonitorBuckets)), relaxed);

    clearDisplays();
    monitorWriteIndex.store (0, relaxed);
    spectrumWriteCount.store (0, relaxed);

    bucketPeak = 0.0f;
    bucketColour = noColour;
    bucketSampleCount = 0;

    // Giving the line latency + 1 slots yields a delay of exactly latency samples: with latency 0,
    // the single slot is written and read back at once.
    colourDelayLine.assign ((size_t) std::max (1, latencySamples + 1), noColour);
    colourDelayWriteIndex = 0;
}

void OutputAnalysisTaps::capture (const juce::AudioBuffer<float>& buffer, const std::uint8_t* colourMap,
                                  int currentColour) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const auto* const* channels = buffer.getArrayOfReadPointers();
    // Codes outside 0 to 255 become noColour. endColour fills the samples past the colour map, or
    // every sample when there is no map.
    const auto endColour =
        currentColour >= 0 && currentColour <= 255 ? (std::uint8_t) currentColour : noColour;
    const float channelScale = 1.0f / (float) numChannels;
    const int bucketLength = samplesPerBucket.load (relaxed);
    const size_t delaySize = colourDelayLine.size();
    auto spectrumIndex = spectrumWriteCount.load (relaxed);
    auto monitorIndex = monitorWriteIndex.load (relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint8_t code = colourMap != nullptr && i < colourMapSize ? colourMap[i] : endColour;

        // The audio left the pitch shifter `latency` samples late; so must its colour.
        if (delaySize > 0)
        {
            colourDelayLine[colourDelayWriteIndex] = code;
            if (++colourDelayWriteIndex == delaySize)
                colourDelayWriteIndex = 0;
            // After advancing, the index points at the oldest slot, written latency samples ago;
            // until the line fills, it yields noColour.
            code = colourDelayLine[colourDelayWriteIndex];
        }

        float sum = 0.0f, peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float sample = channels[ch][i];
            sum += sample;
            peak = std::max (peak, std::abs (sample));
        }

        spectrumFifo[spectrumIndex & spectrumMask].store (sum * channelScale, relaxed);
        ++spectrumIndex;

        // The strict comparison keeps the colour of the first sample in a tie, and a silent bucket
        // stays noColour.
        if (peak > bucketPeak)
        {
            bucketPeak = peak;
            bucketColour = code;
        }

        if (++bucketSampleCount >= bucketLength)
        {
            monitorPeaks[monitorIndex & monitorMask].store (bucketPeak, relaxed);
            monitorColours[monitorIndex & monitorMask].store (bucketColour, relaxed);
            ++monitorIndex;
            monitorWriteIndex.store (monitorIndex, relaxed);
            bucketPeak = 0.0f;
            bucketSampleCount = 0;
            bucketColour = noColour;
        }
    }

    spectrumWriteCount.store (spectrumIndex, relaxed);
}

} // namespace slivver
