/*
 * Draws text boxes, value labels and horizontal sliders using colours read from each control's own
 * colour IDs, so each control can tint them. Labels take a rounded box with every colour's alpha
 * halved while disabled, and leave the text to the editor while it is being typed. Horizontal
 * linear sliders get a rounded track filled up to the thumb and a three-layer thumb. Every other
 * slider style falls back to LookAndFeel_V4.
 */
#include "ui/SlivverSliderLookAndFeel.h"

#include "ui/SlivverFonts.h"
#include "ui/SourceRowPalette.h"

#include <algorithm>

namespace
{
constexpr float boxCorner = 7.0f;

/** The colour with its own alpha scaled by `factor` (rounded, at most 255). */
juce::Colour scaleAlpha (juce::Colour c, float factor)
{
    // Scales the colour's existing alpha rather than replacing it: an alpha of 0x80 with factor
    // 0.5 becomes 64.
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}
} // namespace

void SlivverSliderLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                         juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, boxCorner);
}

void SlivverSliderLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                      juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, boxCorner, 1.0f);
}

void SlivverSliderLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A disabled label draws its background, outline and text at half their alpha.
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const juce::Rectangle<float> bounds (0.5f, 0.5f, (float) std::max (0, label.getWidth() - 1),
                                         (float) std::max (0, label.getHeight() - 1));

    g.setColour (scaleAlpha (label.findColour (juce::Label::backgroundColourId), alpha));
    g.fillRoundedRectangle (bounds, boxCorner);
    g.setColour (scaleAlpha (label.findColour (juce::Label::outlineColourId), alpha));
    g.drawRoundedRectangle (bounds, boxCorner, 1.0f);

    // While the user types, the text editor draws the text.
    if (label.isBeingEdited())
        return;

    g.setColour (scaleAlpha (label.findColour (juce::Label::textColourId), alpha));
    g.setFont (getLabelFont (label));
    const juce::Rectangle<int> textArea (3, 2, std::max (0, label.getWidth() - 6),
                                         std::max (0, label.getHeight() - 4));
    g.drawFittedText (label.getText(), textArea, juce::Justification::centred, 1);
}

juce::Font SlivverSliderLookAndFeel::getLabelFont (juce::Label&)
{
    return makeSlivverFont (14.0f);
}

void SlivverSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float minSliderPos, float maxSliderPos,
                                                 juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only LinearHorizontal gets the custom drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                          style, slider);
        return;
    }

    // The track is 5 pixels tall, centred vertically and inset 3 pixels from each end.
    const float cy = (float) y + (float) height / 2.0f;
    const float left = (float) x + 3.0f;
    const float right = (float) (x + width) - 3.0f;

    g.setColour (RowPalette::sliderTrack);
    g.fillRoundedRectangle (left, cy - 2.5f, std::max (0.0f, right - left), 5.0f, 2.5f);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    // The filled part runs from the track's left end to the thumb centre. Its width is clamped to
    // 0 if the thumb sits left of the inset.
    g.fillRoundedRectangle (left, cy - 2.5f, std::max (0.0f, sliderPos - left), 5.0f, 2.5f);

    g.setColour (RowPalette::thumbShadow);
    // The thumb is drawn as a 14-pixel shadow, an 11-pixel disc in the thumb colour, then a
    // 2-pixel centre dot.
    g.fillEllipse (sliderPos - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (sliderPos - 5.5f, cy - 5.5f, 11.0f, 11.0f);
    g.setColour (RowPalette::thumbCentre);
    g.fillEllipse (sliderPos - 1.0f, cy - 1.0f, 2.0f, 2.0f);
}
