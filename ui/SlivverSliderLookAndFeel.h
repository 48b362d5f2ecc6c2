#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of a source row's seven sliders: a thin rounded track filled in the slider's
    own track colour up to a round thumb, and a rounded value box. Each row owns one and
    detaches it from its sliders before it goes. Sets no colours of its own: the sliders
    carry theirs. */
class SlivverSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SlivverSliderLookAndFeel() = default;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlivverSliderLookAndFeel)
};
