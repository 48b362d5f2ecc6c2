#pragma once

#include <juce_graphics/juce_graphics.h>

/** Looks up one of the files compiled into the plug-in (the logo image and the two
    display fonts). The first embedded file name that ends with `fileName`, ignoring
    letter case, is chosen, so "black.otf" finds DisplayBlack.otf.

    Returns the resource bytes and sets `sizeInBytes`, or returns nullptr with a
    size of 0 when nothing matches. The bytes are static and must not be modified. */
const char* findEmbeddedResource (const juce::String& fileName, int& sizeInBytes);

/** Creates a typeface from an embedded font file (found as findEmbeddedResource does);
    nullptr when the file is missing or empty. */
juce::Typeface::Ptr loadEmbeddedTypeface (const juce::String& fileName);
