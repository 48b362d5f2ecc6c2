#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace slivver
{
/** The editor's picture of a source: the peak level of each of 8192 equal stretches
    of the audio, over all channels, limited to 1. Stretches that hold no sample
    (audio shorter than 8192 samples) are 0. */
constexpr int waveformOverviewSize = 8192;
std::vector<float> computeWaveformOverview (const juce::AudioBuffer<float>& buffer);

/** Length in samples of one 10 ms analysis frame of the onset search (at least 1). */
int onsetHopSize (double sampleRate) noexcept;

/** Position (0..1 of the length) of the first onset: the first 10 ms frame whose RMS
    level, and that of the frame after it, reaches 8% of the loudest frame (and at
    least 0.003). 0 when no frame qualifies or the sample rate is unusable. */
double findOnsetPosition (const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace slivver
