/*
 * Draws the mixer faders: vertical linear sliders are drawn by hand, and every other slider style
 * goes to LookAndFeel_V4. Labels whose parent is a slider, which is how the slider's value box
 * appears, are drawn as a rounded box. Both shapes take their accent colour from the slider's
 * thumb colour and add fixed dark fills and text colours. A single shared instance is handed out
 * by getMixerFaderLookAndFeel.
 */
#include "ui/MixerFaderLookAndFeel.h"

#include "ui/SlivverFonts.h"

#include <algorithm>

namespace
{
const juce::Colour grooveFill{ 0xff071016 };
const juce::Colour grooveOutline{ 0xff354854 };
const juce::Colour capShadow{ 0x5c000000 };
const juce::Colour grip{ 0xccf1fafc };
const juce::Colour valueBoxFill{ 0xff13222b };
const juce::Colour valueText{ 0xffecf7f9 };
} // namespace

MixerFaderLookAndFeel& getMixerFaderLookAndFeel()
{
    // This function-local static is built on the first call and lasts until the process exits.
    static MixerFaderLookAndFeel lookAndFeel;
    return lookAndFeel;
}

void MixerFaderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPos, float minSliderPos, float maxSliderPos,
                                              juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto tc = slider.findColour (juce::Slider::thumbColourId);
    const float cx = (float) x + (float) width / 2.0f;
    // A 7-pixel margin at each end keeps the 16-pixel cap inside the groove at both extremes.
    const float top = (float) y + 7.0f;
    const float bottom = (float) (y + height) - 7.0f;
    // A fader shorter than its cap margins still draws the cap inside the groove.
    const float p = juce::jlimit (top, std::max (top, bottom), sliderPos);

    const juce::Rectangle<float> groove (cx - 6.0f, top - 2.0f, 12.0f, bottom - top + 4.0f);
    g.setColour (grooveFill);
    g.fillRoundedRectangle (groove, 6.0f);
    g.setColour (grooveOutline);
    g.drawRoundedRectangle (groove, 6.0f, 1.0f);

    // The level fill runs from the cap down to the bottom, darkening as it goes, and is always at
    // least 1 pixel tall.
    g.setGradientFill (juce::ColourGradient (tc.withAlpha ((juce::uint8) 0xf2), cx, p,
                                             tc.darker (0.55f).withAlpha ((juce::uint8) 0x9e), cx, bottom,
                                             false));
    g.fillRoundedRectangle ({ cx - 2.0f, p, 4.0f, std::max (bottom - p, 1.0f) }, 2.0f);

    g.setColour (capShadow);
    // The shadow is the cap's shape moved 2 pixels down.
    g.fillRoundedRectangle ({ cx - 20.0f, p - 6.0f, 40.0f, 16.0f }, 5.0f);

    const juce::Rectangle<float> cap (cx - 20.0f, p - 8.0f, 40.0f, 16.0f);
    g.setGradientFill (juce::ColourGradient (tc.brighter (0.25f), cx, cap.getY(), tc.darker (0.3f), cx,
                                             cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 5.0f);

    g.setColour (tc.brighter (0.5f).withAlpha ((juce::uint8) 0xb2));
    // The highlight is inset by half a pixel so that its 1-pixel stroke stays inside the cap.
    g.drawRoundedRectangle ({ cx - 19.5f, p - 7.5f, 39.0f, 15.0f }, 5.0f, 1.0f);

    g.setColour (grip);
    // The grip line sits exactly at the clamped slider position and is 14 pixels wide.
    g.drawLine (cx - 7.0f, p, cx + 7.0f, p, 1.3f);
}

void MixerFaderLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A label whose parent is a slider is that slider's value box. Any other label is drawn by the
    // base class.
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    if (slider == nullptr)
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const juce::Rectangle<float> r (0.5f, 0.5f, (float) label.getWidth() - 1.0f,
                                    (float) label.getHeight() - 1.0f);
    g.setColour (valueBoxFill);
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (slider->findColour (juce::Slider::thumbColourId).withAlpha ((juce::uint8) 0x94));
    g.drawRoundedRectangle (r, 7.0f, 1.0f);

    // While the label is being edited, its text editor shows the text, so drawing it here as well
    // would double it.
    if (!label.isBeingEdited())
    {
        g.setColour (valueText);
        g.setFont (makeSlivverBoldFont (11.0f));
        g.drawText (label.getText(), label.getLocalBounds(), juce::Justification::centred, true);
    }
}
