#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace slivver
{
constexpr int waveformOverviewSize = 8192;

/** What the loader learns about new audio besides its tempo. */
struct SourceAudioAnalysis
{
    /** The editor's picture of the source: the peak level of each of 8192 equal
        stretches of the audio, over all channels, limited to 1. Stretches that hold
        no sample (audio shorter than 8192 samples) are 0. */
    std::vector<float> overview;

    /** Position (0..1 of the length) of the first onset: the first 10 ms frame whose
        RMS level, and that of the frame after it, reaches 8% of the loudest frame (and
        at least 0.003). 0 when no frame qualifies or the sample rate is unusable. */
    double onsetPosition = 0.0;
};

/** Overview and onset in one pass over the audio, which is what loading long files
    costs most: the samples are read from memory once instead of twice. */
SourceAudioAnalysis analyseSourceAudio (const juce::AudioBuffer<float>& buffer, double sampleRate);

/** The overview alone (see SourceAudioAnalysis::overview). */
std::vector<float> computeWaveformOverview (const juce::AudioBuffer<float>& buffer);

/** The onset alone (see SourceAudioAnalysis::onsetPosition). */
double findOnsetPosition (const juce::AudioBuffer<float>& buffer, double sampleRate);

/** Length in samples of one 10 ms analysis frame of the onset search (at least 1). */
int onsetHopSize (double sampleRate) noexcept;

} // namespace slivver
