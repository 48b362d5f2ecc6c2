#include "engine/SlivverAudioProcessor.h"

// Placeholder until the playback engine lands: silence.
void SlivverAudioProcessor::prepareToPlay (double, int) {}

void SlivverAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}
