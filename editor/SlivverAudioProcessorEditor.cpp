/*
 * Builds the editor at a fixed 760 by 620 size and paints it solid black.
 */
#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"

SlivverAudioProcessorEditor::SlivverAudioProcessorEditor (SlivverAudioProcessor& p) : juce::AudioProcessorEditor (p)
{
    setSize (760, 620);
}

void SlivverAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }
