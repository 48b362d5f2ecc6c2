/*
 * Supplies the editor's custom drawing for buttons, text fields, combo boxes, the output EQ
 * sliders' value boxes and rotary knobs. Buttons are told apart by component name or button text,
 * so renaming a button changes how it is drawn. The constructor sets only the popup menu colours,
 * and everything not overridden keeps LookAndFeel_V4's drawing. getGlobalLookAndFeel hands out one
 * static instance, built on its first call.
 */
#include "ui/SlivverLookAndFeel.h"

#include "ui/Palette.h"
#include "ui/SlivverFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float cornerSize = 6.0f;
constexpr float fieldCornerSize = 8.0f;

// The half-pixel inset centres a one-pixel outline on whole pixels. Widths and heights are clamped
// to 0 so a zero-size component gives an empty rectangle.
juce::Rectangle<float> insetBounds (const juce::Component& c)
{
    return { 0.5f, 0.5f, (float) std::max (0, c.getWidth() - 1), (float) std::max (0, c.getHeight() - 1) };
}

bool isRowButton (const juce::Component& c)
{
    const auto& name = c.getName();
    // Exact component-name matches; any other name falls through to the plain button style.
    return name == "Source Expand" || name == "Remove Source";
}

bool isAddButton (const juce::Button& b)
{
    // Matches anywhere in the button text and ignores case, so a longer label containing these
    // words also counts.
    return b.getButtonText().containsIgnoreCase ("ADD SOURCE");
}

juce::uint8 scaledAlpha (float alpha)
{
    // Caps the rounded value at 255 so an alpha of exactly 255.4 or more cannot wrap the byte.
    return (juce::uint8) std::min (255, juce::roundToInt (alpha));
}
} // namespace

SlivverLookAndFeel::SlivverLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, menuBackground);
    setColour (juce::PopupMenu::textColourId, menuText);
}

bool SlivverLookAndFeel::isToggleStyleButton (const juce::Component& c)
{
    const auto& name = c.getName();
    return name == "Master Control" || name == "EQ Page" || name == "Mixer Page" ||
           name == "Declick Enabled" || name == "Info Page" || name == "EQ Enabled";
}

// Ignores the colour the framework passes in. Row buttons start from their own buttonColourId
// mixed 55% of the way toward rowButtonShade. A lit toggle replaces the fill, then hover brightens
// and pressing darkens, so a pressed button under the mouse gets both.
void SlivverLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const bool addButton = isAddButton (button);
    const bool rowButton = isRowButton (button);
    const bool toggleStyle = isToggleStyleButton (button);
    const bool on = button.getToggleState();
    const auto ownColour = button.findColour (juce::TextButton::buttonColourId);

    auto fill = rowButton ? ownColour.interpolatedWith (rowButtonShade, 0.55f)
                          : (addButton ? addButtonFill : buttonFill);

    if (toggleStyle && on)
        fill = buttonOnFill;

    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.12f);

    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.18f);

    const auto bounds = insetBounds (button);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, cornerSize);

    auto outline = buttonOutline;

    // Outline priority: a row button keeps its own colour, then the add button, then toggles,
    // which show the accent only while on.
    if (rowButton)
        outline = ownColour;
    else if (addButton)
        outline = Palette::accent;
    else if (toggleStyle)
        outline = on ? Palette::accent : buttonOutline;

    g.setColour (outline);
    g.drawRoundedRectangle (bounds, cornerSize, 1.0f);

    if (button.getName() == "Master Control")
    {
        g.setColour (on ? Palette::accent : indicatorOff);
        // A 6-pixel dot 9 pixels in from the left, centred vertically: its top is 0.5 + height / 2
        // - 3.
        g.fillEllipse (9.0f, 0.5f + bounds.getHeight() / 2.0f - 3.0f, 6.0f, 6.0f);
    }

    if (button.getName() == "Remove Source")
    {
        const auto centre = bounds.getCentre();
        g.setColour (crossMark);
        // Two 2-pixel strokes reaching 4.5 pixels each way from the centre form a 9-by-9 cross.
        g.drawLine (centre.x - 4.5f, centre.y - 4.5f, centre.x + 4.5f, centre.y + 4.5f, 2.0f);
        g.drawLine (centre.x + 4.5f, centre.y - 4.5f, centre.x - 4.5f, centre.y + 4.5f, 2.0f);
    }
}

juce::Font SlivverLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (button.getName() == "Source Expand")
        return makeSlivverBoldFont (21.0f);

    if (isToggleStyleButton (button))
        return makeSlivverBoldFont (11.5f);

    // Scales with the button: a 24-pixel button gets 11.52, and anything from about 29 pixels up
    // is capped at 14.
    return makeSlivverBoldFont (std::min (0.48f * (float) buttonHeight, 14.0f));
}

void SlivverLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The framework indents text from both sides by up to half the corner size, which
    // leaves a 26-pixel square button 10 pixels for its 21-pixel sign: it would show
    // an ellipsis. The row's fold sign is centred in the whole button instead.
    if (button.getName() != "Source Expand")
    {
        LookAndFeel_V4::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Disabled fold signs draw at half their colour's alpha.
    g.setColour (button
                     .findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // false: the sign is never replaced by an ellipsis.
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void SlivverLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                   juce::TextEditor&)
{
    g.setColour (fieldFill);
    // Text editors use the 6-pixel corner and combo boxes the 8-pixel one.
    g.fillRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, cornerSize);
}

void SlivverLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (fieldOutline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, cornerSize, 1.0f);
}

juce::Font SlivverLookAndFeel::getPopupMenuFont()
{
    return makeSlivverFont (14.0f);
}

void SlivverLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox&)
{
    const juce::Rectangle<float> bounds (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    g.setColour (fieldFill);
    g.fillRoundedRectangle (bounds, fieldCornerSize);
    g.setColour (fieldOutline);
    g.drawRoundedRectangle (bounds, fieldCornerSize, 1.0f);

    const float ax = (float) width - 17.0f;
    const float ay = 0.49f * (float) height;
    g.setColour (comboArrow);
    g.drawLine (ax - 5.0f, ay - 2.0f, ax, ay + 3.0f, 1.5f);
    g.drawLine (ax, ay + 3.0f, ax + 5.0f, ay - 2.0f, 1.5f);
}

juce::Font SlivverLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeSlivverFont (14.0f);
}

void SlivverLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A slider's value box is a Label whose parent is the slider; any other label gives null here
    // and keeps the default drawing.
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    // Only the output EQ sliders' text boxes are drawn as fields.
    if (slider == nullptr || !slider->getName().startsWith ("Output EQ "))
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    // A disabled box gets alpha 255 * 0.5 = 127.5, rounded to 128. The field colours take this
    // alpha outright, while the text below scales its own alpha by the same factor.
    const auto fieldAlpha = scaledAlpha (255.0f * alpha);
    const auto bounds = insetBounds (label);

    g.setColour (fieldFill.withAlpha (fieldAlpha));
    g.fillRoundedRectangle (bounds, fieldCornerSize);
    g.setColour (fieldOutline.withAlpha (fieldAlpha));
    g.drawRoundedRectangle (bounds, fieldCornerSize, 1.0f);

    // While the user types, the text editor draws the text.
    if (label.isBeingEdited())
        return;

    const auto textColour = label.findColour (juce::Label::textColourId);
    g.setColour (textColour.withAlpha (scaledAlpha ((float) textColour.getAlpha() * alpha)));
    g.setFont (getLabelFont (label));

    // The text sits 3 pixels in from each side and 2 from top and bottom, and is clamped to zero
    // size on tiny labels.
    const auto textArea =
        juce::Rectangle<int> (3, 2, std::max (0, label.getWidth() - 6), std::max (0, label.getHeight() - 4));
    // Limited to one line; drawFittedText squeezes or shortens text to fit.
    g.drawFittedText (label.getText(), textArea, juce::Justification::centred, 1);
}

juce::Font SlivverLookAndFeel::getLabelFont (juce::Label&)
{
    return makeSlivverFont (14.0f);
}

void SlivverLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle,
                                           float rotaryEndAngle, juce::Slider& slider)
{
    // The body's radius is 35% of the smaller side: a 100-by-80 area gives 28.
    const float r = 0.35f * (float) std::min (width, height);
    const float cx = (float) x + (float) width / 2.0f;
    const float cy = (float) y + (float) height / 2.0f;

    g.setColour (Palette::knobBody);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (knobRim);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 3.0f);

    // Angles run clockwise from twelve o'clock, since x uses sin and y subtracts cos. An angle of
    // 0 points straight up.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const float sinA = std::sin (angle);
    const float cosA = std::cos (angle);

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // The pointer runs from the centre to 68% of the radius, and a 4-pixel dot sits on the rim at
    // the same angle.
    g.drawLine (cx, cy, cx + 0.68f * r * sinA, cy - 0.68f * r * cosA, 1.7f);
    g.fillEllipse (cx + r * sinA - 2.0f, cy - r * cosA - 2.0f, 4.0f, 4.0f);
}

SlivverLookAndFeel& getGlobalLookAndFeel()
{
    // A function-local static is constructed once, on the first call, and destroyed at program
    // exit.
    static SlivverLookAndFeel lookAndFeel;
    return lookAndFeel;
}
