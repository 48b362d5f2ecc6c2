#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class SlivverAudioProcessor;

/** Placeholder editor until the real window lands. */
class SlivverAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SlivverAudioProcessorEditor (SlivverAudioProcessor&);
    void paint (juce::Graphics&) override;
};
