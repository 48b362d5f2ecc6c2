#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/PaintHelpers.h"

class SlivverAudioProcessor;

/** Where the sources page's output strip goes: the column edges and the layout height. */
struct OutputStripGeometry
{
    float x0 = 0.0f;
    float right = 0.0f;
    float layoutHeight = 0.0f;
    float pulse = 0.0f;
};

/** Draws the compact live-output strip between the ADD SOURCE and export buttons: the
    separator, the strip, the activity light and one peak bar per pixel column of the
    newest 256 monitor buckets, coloured by the source that produced each peak. */
void paintOutputStrip (juce::Graphics& g, const SlivverAudioProcessor& processor,
                       const OutputStripGeometry& geometry, TextPainter& text);
