#include "ui/SlivverFonts.h"

#include "ui/EmbeddedResources.h"

const juce::String& uiFontFamily()
{
    static const juce::String family = juce::Font::getDefaultSansSerifFontName();
    return family;
}

juce::Font makeSlivverFont (float height)
{
    return juce::Font (uiFontFamily(), height, juce::Font::plain);
}

juce::Font makeSlivverBoldFont (float height)
{
    return juce::Font (uiFontFamily(), height, juce::Font::bold);
}

juce::Typeface::Ptr getSlivverTypeface()
{
    // Only the black cut is used; the thin one stays embedded for later artwork.
    static const juce::Typeface::Ptr typeface = loadEmbeddedTypeface ("DisplayBlack.otf");
    return typeface;
}
