#pragma once

#include <juce_graphics/juce_graphics.h>

/** One colour per output-EQ band (index = band number 0..7), shared by the EQ graph
    and the EQ page footer. */
inline const juce::Colour eqBandColours[8] = {
    juce::Colour (0xff52a7ff), // blue
    juce::Colour (0xff53cfe0), // cyan
    juce::Colour (0xffffb75c), // orange
    juce::Colour (0xffb78af5), // violet
    juce::Colour (0xff70dd9d), // green
    juce::Colour (0xfff68397), // pink
    juce::Colour (0xffebda69), // yellow
    juce::Colour (0xff70c1e9), // sky blue
};
