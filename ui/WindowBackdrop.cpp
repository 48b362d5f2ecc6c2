/*
 * Paints the window's size-dependent background and keeps a copy of it as an image.
 * drawWindowBackdrop skips empty sizes and paints directly on scaled contexts. Otherwise it
 * repaints its single static cached image only when the size changes, then copies that image to
 * the screen.
 */
#include "ui/WindowBackdrop.h"

#include "ui/PaintHelpers.h"

#include <algorithm>

void paintWindowBackdrop (juce::Graphics& g, int width, int height)
{
    using namespace paintcolours;

    const int cwInt = std::min (width, 1160);
    const float cw = (float) cwInt;
    // Centres the panels, which are cw - 60 wide: at width 1400, cwInt is 1160, the panels are
    // 1100 wide, x0 is 150 and R is 1250.
    const float x0 = (float) ((width - (cwInt - 60)) / 2);
    const float R = x0 + cw - 60.0f;
    // The main panel height ch - 312 stays at least 290, while fy follows the real height so the
    // footer sits 145 above the bottom.
    const float ch = (float) std::max (height, 602);
    const float fy = (float) height - 145.0f;

    const auto gradient = [&g] (juce::Colour from, float fx, float fyy, juce::Colour to, float tx, float ty)
    { g.setGradientFill (juce::ColourGradient (from, fx, fyy, to, tx, ty, false)); };

    const auto outline = [&g] (juce::Rectangle<float> r, float corner, juce::Colour c)
    {
        g.setColour (c);
        g.drawRoundedRectangle (r, corner, 1.0f);
    };

    gradient (backgroundTop, 0.0f, 0.0f, backgroundBottom, (float) width, (float) height);
    g.fillRect (0, 0, width, height);

    gradient (panelHighlight, x0, 25.0f, panelShadow, R, 137.0f);
    g.fillRoundedRectangle (x0, 25.0f, cw - 60.0f, 112.0f, 12.0f);
    // Outlines are inset half a pixel so the 1-pixel stroke falls on pixel centres; std::max keeps
    // widths non-negative in very narrow windows.
    outline ({ x0 + 0.5f, 25.5f, std::max (0.0f, cw - 61.0f), 111.0f }, 12.0f, headerOutline);

    gradient (panelTop, x0, 152.0f, panelBottom, R, ch - 160.0f);
    g.fillRoundedRectangle (x0, 152.0f, cw - 60.0f, ch - 312.0f, 11.0f);
    outline ({ x0 + 0.5f, 152.5f, cw - 61.0f, ch - 313.0f }, 11.0f, panelOutline);
    g.setColour (panelHighlight);
    g.fillRoundedRectangle (x0 + 1.0f, 153.0f, cw - 62.0f, 43.0f, 10.0f);
    g.setColour (bandLine);
    // This line at 196 closes the 43-pixel band that starts at 153.
    g.drawLine (x0 + 1.0f, 196.0f, R - 1.0f, 196.0f, 1.0f);

    gradient (footerTop, x0, fy, panelShadow, R, fy + 120.0f);
    g.fillRoundedRectangle (x0, fy, cw - 60.0f, 120.0f, 10.0f);
    outline ({ x0 + 0.5f, fy + 0.5f, std::max (0.0f, cw - 61.0f), 119.0f }, 10.0f, footerOutline);
}

void drawWindowBackdrop (juce::Graphics& g, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;

    // A scaled context (high-density display) would blur a 1:1 image; paint directly there.
    if (!juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
    {
        paintWindowBackdrop (g, width, height);
        return;
    }

    // Message thread only, like all painting. One image of the most recent size.
    static juce::Image cache;

    if (cache.getWidth() != width || cache.getHeight() != height)
    {
        // Opaque RGB: copying it needs no per-pixel blending.
        cache = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
        juce::Graphics cacheGraphics (cache);
        paintWindowBackdrop (cacheGraphics, width, height);
    }

    g.drawImageAt (cache, 0, 0);
}
