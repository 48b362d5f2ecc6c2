#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <map>

namespace slivver::testing
{
/** Checks that `image` shows `text` in `area`, drawn in `font` and `colour` with the
    given justification: the same text is drawn the same way onto the area's most
    common colour; where it leaves ink the image must agree, and elsewhere in the area
    no pixel may be in the text colour. A different string, font, place or colour fails. */
inline ::testing::AssertionResult showsText (const juce::Image& image, const juce::String& text,
                                             juce::Rectangle<float> area, const juce::Font& font,
                                             juce::Justification justification, juce::Colour colour,
                                             int tolerance = 14)
{
    const auto bounds = area.getSmallestIntegerContainer().getIntersection (image.getBounds());

    if (bounds.isEmpty())
        return ::testing::AssertionFailure() << "\"" << text << "\": area outside the image";

    std::map<juce::uint32, int> counts;
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    juce::uint32 background = 0;
    int most = 0;
    for (const auto& [argb, count] : counts)
        if (count > most)
            most = count, background = argb;

    juce::Image reference (juce::Image::ARGB, image.getWidth(), image.getHeight(), true,
                           juce::SoftwareImageType());
    {
        juce::Graphics g (reference);
        g.setColour (juce::Colour (background));
        g.fillRect (bounds);
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, area, justification, true);
    }

    const auto difference = [] (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()) });
    };

    // Ink must match where the text covers the area; elsewhere no pixel may look like
    // the text (so extra or shifted letters fail too).
    int inked = 0, inkMismatched = 0, stray = 0;

    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
    {
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
        {
            const auto expected = reference.getPixelAt (x, y);
            const auto actual = image.getPixelAt (x, y);
            const int ink = difference (expected, juce::Colour (background));

            if (ink > 32)
            {
                ++inked;
                inkMismatched += difference (expected, actual) > tolerance ? 1 : 0;
            }
            else if (ink < 8 && difference (actual, colour) <= tolerance)
            {
                ++stray;
            }
        }
    }

    if (inked > 0 && inkMismatched * 100 <= inked * 3 && stray * 50 <= inked)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << "\"" << text << "\": " << inkMismatched << " of " << inked
           << " ink pixels differ from the text drawn alone, " << stray << " stray pixels in the text colour";
}
} // namespace slivver::testing
