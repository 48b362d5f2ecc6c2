#pragma once

#include <juce_graphics/juce_graphics.h>

/** The family of every editor text except the title (the framework's sans-serif). */
const juce::String& uiFontFamily();

/** A regular-weight font of uiFontFamily() at the given height. */
juce::Font makeSlivverFont (float height);

/** A bold font of uiFontFamily() at the given height. */
juce::Font makeSlivverBoldFont (float height);

/** The embedded black-weight display typeface used for the title; created on first use
    and shared by all editors. Null when the font resource is missing. */
juce::Typeface::Ptr getSlivverTypeface();
