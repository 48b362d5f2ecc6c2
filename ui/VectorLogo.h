#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The label's vector logo as SVG text: white filled paths in a 2250 x 800 view box
    whose origin is (380, 1080); a group with the emblem (a ring around slanted slivers)
    and a group with the lettering under it. */
extern const char* const vectorLogoSvg;

/** Parses vectorLogoSvg into a drawable; null if parsing fails. */
std::unique_ptr<juce::Drawable> createVectorLogo();
