#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Repaints `area` of `component` so that it comes out exactly as a full repaint of the
    component would draw it.

    JUCE's software renderer rasterises a filled or stroked path only up to 1/256 pixel
    short of the right edge of the clip's bounds, so a path running on past a repainted
    area's right edge would give the area's last column a shade less of its colour than
    a full paint does. Repainting the component's own last column in the same rows too
    puts the clip's right edge where a full paint has it.

    The area's left edge must not cut through a run of partly covered pixels (the
    anti-aliased top or bottom of a long line): the renderer draws the first pixel of a
    run with slightly different rounding from the rest of it. */
inline void repaintExactly (juce::Component& component, juce::Rectangle<int> area)
{
    area = area.getIntersection (component.getLocalBounds());

    if (area.isEmpty())
        return;

    component.repaint (area);

    if (area.getRight() < component.getWidth())
        component.repaint (component.getWidth() - 1, area.getY(), 1, area.getHeight());
}
