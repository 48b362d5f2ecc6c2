/*
 * Paints the enable switch as a rounded well with an outline in the source colour when on and the
 * off colour when off; only the on state fills a centre, darkened while pressed and brightened
 * while hovered.
 */
#include "ui/SourceEnableButton.h"

#include "ui/SourceRowPalette.h"

#include <algorithm>

SourceEnableButton::SourceEnableButton()
    : juce::Button ("Source Enable")
{
    // Each click flips the toggle state before onClick runs, so the row's handler reads the new
    // state.
    setClickingTogglesState (true);
}

void SourceEnableButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    const int w = getWidth();
    const int h = getHeight();
    const bool on = getToggleState();

    // The body is inset 2 px and the centre 6 px; std::max keeps both sizes at zero or more on a
    // button narrower than 12 px.
    const juce::Rectangle<float> body (2.0f, 2.0f, (float) std::max (0, w - 4), (float) std::max (0, h - 4));
    g.setColour (RowPalette::enableWell);
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (on ? colour : RowPalette::enableOff);
    g.drawRoundedRectangle (body, 4.0f, 1.5f);

    if (!on)
        return;

    auto centre = colour;

    if (shouldDrawButtonAsDown)
        centre = centre.darker (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        centre = centre.brighter (0.15f);

    g.setColour (centre);
    g.fillRoundedRectangle (6.0f, 6.0f, (float) std::max (0, w - 12), (float) std::max (0, h - 12), 2.5f);
}
