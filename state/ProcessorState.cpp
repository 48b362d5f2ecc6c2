#include "engine/SlivverAudioProcessor.h"

// Placeholder until saved state lands.
void SlivverAudioProcessor::getStateInformation (juce::MemoryBlock& destData) { destData.reset(); }
void SlivverAudioProcessor::setStateInformation (const void*, int) {}
