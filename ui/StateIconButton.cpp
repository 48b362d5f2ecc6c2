/*
 * Draws the small copy and paste buttons of an unfolded source row as icons. The Kind fixed at
 * construction sets the name, the tooltip and which glyph is drawn.
 */
#include "ui/StateIconButton.h"

#include "ui/SourceRowPalette.h"

#include <algorithm>

StateIconButton::StateIconButton (Kind k)
    : juce::Button (k == Kind::Copy ? "Copy State" : "Paste State")
    , kind (k)
{
    setTooltip (k == Kind::Copy ? "Copy this source's settings"
                                : "Paste the copied settings into this source");
}

void StateIconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                   bool shouldDrawButtonAsDown)
{
    // The half-pixel inset places the one-pixel outline on whole pixels inside the bounds.
    const juce::Rectangle<float> bounds (0.5f, 0.5f, (float) std::max (0, getWidth() - 1),
                                         (float) std::max (0, getHeight() - 1));

    auto fill = shouldDrawButtonAsHighlighted ? RowPalette::iconButtonHover : RowPalette::iconButtonFill;

    // Pressing darkens whichever fill the hover state chose.
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.12f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (RowPalette::iconButtonOutline);
    g.drawRoundedRectangle (bounds, 5.0f, 1.0f);

    // The glyph offsets are fixed pixel distances from the centre, so the icon stays centred at
    // any button size.
    const auto centre = bounds.getCentre();
    const float cx = centre.x;
    const float cy = centre.y;
    g.setColour (RowPalette::iconGlyph);

    if (kind == Kind::Copy)
    {
        // Two overlapping sheets.
        g.drawRoundedRectangle (cx - 7.0f, cy - 7.0f, 10.0f, 11.0f, 1.5f, 1.4f);
        g.drawRoundedRectangle (cx - 3.0f, cy - 3.0f, 10.0f, 11.0f, 1.5f, 1.4f);
        return;
    }

    // A clipboard with its clip and two lines of text.
    g.drawRoundedRectangle (cx - 6.0f, cy - 5.0f, 12.0f, 13.0f, 1.5f, 1.4f);
    g.drawRoundedRectangle (cx - 3.0f, cy - 8.0f, 6.0f, 4.0f, 1.0f, 1.4f);
    g.drawLine (cx - 3.0f, cy + 1.0f, cx + 3.0f, cy + 1.0f, 1.2f);
    g.drawLine (cx - 3.0f, cy + 4.0f, cx + 2.0f, cy + 4.0f, 1.2f);
}
