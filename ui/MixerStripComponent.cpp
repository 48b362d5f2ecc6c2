/*
 * A mixer channel strip: a vertical fader tied to an audio parameter through a
 * SliderParameterAttachment and drawn by the shared fader look-and-feel, under a painted panel
 * with a title, a dB scale and a 15-segment meter driven by meterLevel. The master strip differs
 * in its range (-60 to +12 dB instead of -24 to +12), its panel colours, its outline and its
 * names. Typed text is filtered before it reaches the parameter. The strip is buffered to an
 * image, so a repaint redraws only the areas that are invalidated.
 */
#include "ui/MixerStripComponent.h"

#include "ui/MixerFaderLookAndFeel.h"
#include "ui/SlivverFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour titleText{ 0xffebf4f7 };
const juce::Colour captionText{ 0xff849eae };
const juce::Colour separator{ 0xff304650 };
const juce::Colour scaleText{ 0xff68828f };
const juce::Colour unlitSegment{ 0xff273b44 };
const juce::Colour hotSegment{ 0xf2f8ae69 };
const juce::Colour sourceOutline{ 0xff304552 };

/** True when the value box text starts with a number (after white space and a sign). */
bool startsWithNumber (const juce::String& text)
{
    // Leading signs may repeat and may be separated by spaces. For example, "-3" and " +.5" pass,
    // while "abc", "-" and ".x" fail.
    auto t = text.trimStart();

    while (t.startsWithChar ('+') || t.startsWithChar ('-'))
        t = t.substring (1).trimStart();

    if (t.startsWithChar ('.') || t.startsWithChar (','))
        t = t.substring (1);

    return t.isNotEmpty() && juce::CharacterFunctions::isDigit (t[0]);
}
} // namespace

MixerStripComponent::MixerStripComponent (juce::RangedAudioParameter& parameter, juce::String stripTitle,
                                          juce::String subtitleText, juce::Colour stripColour, bool master)
    : title (std::move (stripTitle))
    , subtitle (std::move (subtitleText))
    , colour (stripColour)
    , isMaster (master)
{
    meterLevel = 0.0f;
    fader.setName (isMaster ? juce::String ("Master Volume") : title + " Gain");

    fader.setLookAndFeel (&getMixerFaderLookAndFeel());
    fader.setSliderStyle (juce::Slider::LinearVertical);
    fader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 94, 27);
    // The fader uses steps of 0.1 dB.
    fader.setRange (isMaster ? -60.0 : -24.0, 12.0, 0.1);
    fader.setTextValueSuffix (" dB");

    fader.setColour (juce::Slider::thumbColourId, colour);
    fader.setColour (juce::Slider::trackColourId, colour.withAlpha ((juce::uint8) 0xcc));
    fader.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffe5f0f4));
    fader.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff1c2933));
    fader.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff415765));

    fader.setTooltip (isMaster
                          ? juce::String (juce::CharPointer_UTF8 ("Master Volume \xe2\x80\x94 output level"))
                          : title + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 source gain")));

    // A strip changes in small parts (its meter column, its fader) while the rest stays,
    // so it is painted from a cached image and only the areas that changed are drawn again.
    setBufferedToImage (true);

    addAndMakeVisible (fader);
    attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, fader, nullptr);

    // The attachment reads typed text through the parameter, which turns anything that
    // is not a number into 0 dB; such text keeps the fader where it was instead.
    // Numbers outside the range are clamped by the slider.
    auto parameterText = fader.valueFromTextFunction;
    fader.valueFromTextFunction = [this, parameterText] (const juce::String& text)
    {
        // Returning the current value leaves the fader where it was.
        if (!startsWithNumber (text))
            return fader.getValue();

        return parameterText != nullptr ? parameterText (text) : text.getDoubleValue();
    };
}

MixerStripComponent::~MixerStripComponent()
{
    // The attachment is dropped first, while the fader still exists and still uses its
    // look-and-feel, and only then is the look-and-feel cleared.
    attachment.reset();
    fader.setLookAndFeel (nullptr);
}

void MixerStripComponent::resized()
{
    // The fader starts 29 pixels in and ends 13 pixels short of the right edge, and its height
    // never goes below 100.
    fader.setBounds (29, 77, getWidth() - 42, std::max (getHeight(), 221) - 121);
}

void MixerStripComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;
    const juce::Rectangle<float> a (2.0f, 2.0f, (float) std::max (w - 4, 0), (float) std::max (h - 4, 0));

    g.setGradientFill (juce::ColourGradient (juce::Colour (isMaster ? 0xff1d3642 : 0xff192832), a.getX(),
                                             a.getY(), juce::Colour (isMaster ? 0xff11222c : 0xff0e1b24),
                                             a.getRight(), a.getBottom(), false));
    g.fillRoundedRectangle (a, 8.0f);
    g.setColour (isMaster ? colour.withAlpha ((juce::uint8) 0x99) : sourceOutline);
    g.drawRoundedRectangle (a, 8.0f, 1.0f);

    g.setColour (colour);
    g.fillRoundedRectangle ({ 14.0f, 13.0f, fw - 28.0f, 3.0f }, 1.5f);
    g.setColour (colour.withAlpha ((juce::uint8) 0x21));
    g.fillRoundedRectangle ({ 10.0f, 22.0f, fw - 20.0f, 44.0f }, 5.0f);

    g.setColour (titleText);
    g.setFont (makeSlivverBoldFont (13.0f));
    g.drawText (title, juce::Rectangle<float> (6.0f, 24.0f, fw - 12.0f, 20.0f), juce::Justification::centred,
                true);
    g.setColour (captionText);
    g.setFont (makeSlivverFont (10.0f));
    g.drawText (subtitle, juce::Rectangle<float> (8.0f, 45.0f, fw - 16.0f, 16.0f),
                juce::Justification::centred, true);

    g.setColour (separator);
    g.drawLine (12.0f, 69.0f, fw - 12.0f, 69.0f, 1.0f);

    // The dB scale beside the fader: +12 at the top, the fader's minimum at the bottom.
    const float range = isMaster ? 72.0f : 36.0f;
    // +12 maps to y 85 and the fader's minimum maps to 85 + (fh - 163). For example, with fh = 400
    // on a source strip, 0 dB falls at 85 + 12 * 237 / 36, which is 164.
    const auto levelY = [&] (float v) { return 85.0f + (12.0f - v) * (fh - 163.0f) / range; };
    struct Mark
    {
        const char* text;
        float level;
        juce::Colour colour;
    };
    const Mark marks[] = {
        { "+12", 12.0f, scaleText },
        { "0", 0.0f, colour.withAlpha ((juce::uint8) 0xc7) },
        { isMaster ? "-24" : "-12", isMaster ? -24.0f : -12.0f, scaleText },
        { isMaster ? "-60" : "-24", isMaster ? -60.0f : -24.0f, scaleText },
    };

    g.setFont (makeSlivverFont (9.0f));

    for (const auto& mark : marks)
    {
        const float y = levelY (mark.level);
        g.setColour (mark.colour);
        g.drawText (mark.text, juce::Rectangle<float> (8.0f, y - 6.0f, 28.0f, 13.0f),
                    juce::Justification::centredRight, true);
        g.drawLine (38.0f, y, 43.0f, y, 1.0f);
    }

    // Fifteen segments on a square-root scale, so quiet levels still light the bottom ones.
    const float meterHeight = std::max (fh - 163.0f, 8.0f);
    const float pitch = meterHeight / 15.0f;
    const float segmentHeight = std::max (pitch - 2.0f, 2.0f);
    // For example, a level of 0.25 gives ceil(7.5), which lights 8 segments. Any level above zero
    // lights at least one, and a level of 1 lights all 15.
    const int lit = (int) std::ceil (std::sqrt (std::max (meterLevel, 0.0f)) * 15.0f);

    for (int i = 0; i < 15; ++i)
    {
        // The top two lit segments, 13 and 14, use the hot colour.
        g.setColour (i >= lit ? unlitSegment
                              : (i >= 13 ? hotSegment : colour.withAlpha ((juce::uint8) 0xf2)));
        // Segment 0 sits at the bottom of the meter, and each higher segment is one pitch further
        // up.
        g.fillRoundedRectangle (
            { fw - 20.0f, meterHeight + 84.0f - (float) (i + 1) * pitch + 1.0f, 7.0f, segmentHeight }, 1.4f);
    }

    g.setColour (captionText);
    g.setFont (makeSlivverFont (9.0f));
    // The "GAIN" caption sits 43 pixels above the bottom edge, under the fader's value box.
    g.drawText ("GAIN", juce::Rectangle<float> (8.0f, fh - 43.0f, fw - 16.0f, 13.0f),
                juce::Justification::centred, true);
}
