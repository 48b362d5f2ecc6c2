/*
 * Checks that drawWindowBackdrop, which goes through a cache, gives the same pixels as
 * paintWindowBackdrop painting directly. The comparison is made at scale 1 across three window
 * sizes and inside a graphics context scaled by 2.
 */
#include <gtest/gtest.h>

#include "ui/WindowBackdrop.h"

#include <cstdlib>

namespace
{
// True when red, green and blue each differ by at most tolerance; alpha is not compared.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (WindowBackdrop, CachedBackdropMatchesDirectPainting)
{
    for (const auto& size :
         { juce::Point<int> (760, 620), juce::Point<int> (1500, 1250), juce::Point<int> (900, 700) })
    {
        juce::Image direct (juce::Image::ARGB, size.x, size.y, true);
        juce::Image cached (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (direct);
            paintWindowBackdrop (g, size.x, size.y);
        }

        // Twice: the first call fills the cache, the second reuses it.
        for (int pass = 0; pass < 2; ++pass)
        {
            juce::Graphics g (cached);
            drawWindowBackdrop (g, size.x, size.y);
        }

        int differing = 0;

        // Every third pixel in each direction is sampled. A pixel counts as differing if its
        // colour is off by more than 1 or the cached image is not fully opaque there.
        for (int y = 0; y < size.y; y += 3)
            for (int x = 0; x < size.x; x += 3)
                if (!near (direct.getPixelAt (x, y), cached.getPixelAt (x, y), 1) ||
                    cached.getPixelAt (x, y).getAlpha() != 255)
                    ++differing;

        EXPECT_EQ (differing, 0) << size.toString();
    }
}

TEST (WindowBackdrop, ScaledContextPaintsTheBackdropDirectly)
{
    // At scale 2 the backdrop must be as sharp as painting at that scale.
    juce::Image direct (juce::Image::ARGB, 1520, 1240, true);
    // 1520 by 1240 is the 760 by 620 backdrop drawn at scale 2.
    juce::Image viaCache (juce::Image::ARGB, 1520, 1240, true);
    {
        juce::Graphics g (direct);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        paintWindowBackdrop (g, 760, 620);
    }
    {
        juce::Graphics g (viaCache);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        drawWindowBackdrop (g, 760, 620);
    }

    // The header outline is a 2-pixel line at this scale, rows 50 and 51.
    for (const int y : { 50, 51, 300, 951 })
        EXPECT_TRUE (near (viaCache.getPixelAt (700, y), direct.getPixelAt (700, y), 1)) << y;
}
