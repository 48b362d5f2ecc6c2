#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One fader strip of the mixer page: a source's gain or the master volume, with a
    segmented level meter that the editor's timer drives. */
class MixerStripComponent : public juce::Component
{
public:
    MixerStripComponent (juce::RangedAudioParameter& parameter, juce::String title, juce::String subtitle,
                         juce::Colour colour, bool isMaster);
    ~MixerStripComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String title;
    juce::String subtitle;
    juce::Colour colour;
    bool isMaster = false;
    float meterLevel = 0.0f;
    juce::Slider fader;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};
