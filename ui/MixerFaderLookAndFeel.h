#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the mixer faders: a dark groove with a level fill in the fader's thumb
    colour, a raised cap with a grip line, and a rounded value box outlined in the same
    colour. It sets no colours of its own; every colour comes from the slider. */
class MixerFaderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MixerFaderLookAndFeel() = default;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerFaderLookAndFeel)
};

/** The one fader look-and-feel shared by every mixer strip in the process, created on
    first use and kept until the process exits, so it outlives every strip. */
MixerFaderLookAndFeel& getMixerFaderLookAndFeel();
