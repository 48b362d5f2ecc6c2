#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace slivver
{
/** Records the final output for the editor: 256 peak buckets spanning two seconds,
    each tagged with the colour code of the source that produced its peak, and a
    ring of the latest 8192 mono samples for the spectrum display.

    Written by the audio thread only (capture); the editor reads the atomics.
*/
class OutputAnalysisTaps
{
public:
    static constexpr int numMonitorBuckets = 256;
    static constexpr int spectrumSize = 8192;
    static constexpr int colourMapSize = 16384;
    static constexpr std::uint8_t noColour = 255;

    OutputAnalysisTaps();

    /** Sizes the buckets for the sample rate (Hz) and the colour delay for the
        latency (samples), and empties everything. Allocates: call it only from
        prepareToPlay. */
    void prepare (double sampleRate, int latencySamples);

    /** Records one finished block (all its channels and samples). colourMap holds
        the colour codes of its first min(numSamples, 16384) samples (nullptr: none);
        later samples take currentColour (outside 0..255 means none). Does nothing
        for an empty buffer. */
    void capture (const juce::AudioBuffer<float>& buffer, const std::uint8_t* colourMap,
                  int currentColour) noexcept;

    /** Samples of colour delay, equal to the latency given to prepare(). */
    int getColourDelaySamples() const noexcept { return (int) colourDelayLine.size() - 1; }

    std::array<std::atomic<float>, numMonitorBuckets> monitorPeaks;
    std::array<std::atomic<std::uint8_t>, numMonitorBuckets> monitorColours;
    std::atomic<std::uint64_t> monitorWriteIndex{ 0 };
    std::atomic<int> samplesPerBucket{ 1 };

    std::array<std::atomic<float>, spectrumSize> spectrumFifo;
    std::atomic<std::uint64_t> spectrumWriteCount{ 0 };

private:
    /** Zero peaks, no colours and a silent spectrum ring. */
    void clearDisplays() noexcept;

    float bucketPeak = 0.0f;
    std::uint8_t bucketColour = noColour;
    int bucketSampleCount = 0;
    std::vector<std::uint8_t> colourDelayLine;
    size_t colourDelayWriteIndex = 0;
};

} // namespace slivver
