/*
 * Stub loading entry points: every load returns false, loadSourceFile passes through to it, and a
 * tempo sync changes no source and returns 0.
 */
#include "engine/SlivverAudioProcessor.h"

// Placeholder until file loading lands.
bool SlivverAudioProcessor::loadSourceFileInternal (const juce::File&, bool, double, int, int) { return false; }
bool SlivverAudioProcessor::loadSourceFile (const juce::File& file) { return loadSourceFileInternal (file, true, 0.0, -1, -1); }
int SlivverAudioProcessor::syncAllSourcesToBpm (double) { return 0; }
