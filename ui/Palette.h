#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colours that more than one part of the editor uses. */
namespace Palette
{
inline const juce::Colour accent{ 0xff53cfe0 };
inline const juce::Colour textBright{ 0xffebf3f7 };
inline const juce::Colour textMuted{ 0xff99b0bc };
inline const juce::Colour textWarning{ 0xffe1b373 };
inline const juce::Colour textBoxFill{ 0xff22262c };
inline const juce::Colour textBoxOutline{ 0xff535a66 };
inline const juce::Colour knobBody{ 0xff0d161e };
inline const juce::Colour white{ 0xffffffff };

/** One colour per source, indexed by the source's colourIndex modulo 8. */
inline const juce::Colour sourceColours[8] = {
    juce::Colour (0xff4691ff), // blue
    juce::Colour (0xff46e196), // green
    juce::Colour (0xffb45aff), // violet
    juce::Colour (0xffffb92d), // amber
    juce::Colour (0xffff5f5f), // red
    juce::Colour (0xff41d7e1), // cyan
    juce::Colour (0xffff5fb4), // pink
    juce::Colour (0xff8c82ff), // lavender
};

/** The colour of a source; a negative index (never assigned in practice) takes the last entry. */
inline juce::Colour sourceColour (int colourIndex) noexcept
{
    const int index = colourIndex % 8;
    return sourceColours[index < 0 ? 7 : index];
}
} // namespace Palette
