#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colours used only by the source rows, their two small buttons and their sliders. */
namespace RowPalette
{
inline const juce::Colour rowTop{ 0xff1a232c };
inline const juce::Colour rowBottom{ 0xff141c24 };
inline const juce::Colour rowPlayingTop{ 0xff222e37 };
inline const juce::Colour rowPlayingBottom{ 0xff1a242d };
inline const juce::Colour disabledVeil{ 0x4c000000 };
inline const juce::Colour waveformWell{ 0xff101217 };
inline const juce::Colour gridLine{ 0x2e6e9aaf };
inline const juce::Colour gridOrigin{ 0x806e9aaf };
inline const juce::Colour outsideShade{ 0x7a000000 };
inline const juce::Colour captionDisabled{ 0xff555862 };
inline const juce::Colour rowSeparator{ 0xff32353e };
inline const juce::Colour enableWell{ 0xff1c2026 };
inline const juce::Colour enableOff{ 0xff5a606c };
inline const juce::Colour iconButtonFill{ 0xff212e39 };
inline const juce::Colour iconButtonHover{ 0xff3c4751 };
inline const juce::Colour iconButtonOutline{ 0xff526977 };
inline const juce::Colour iconGlyph{ 0xffd2e3e9 };
inline const juce::Colour sliderTrack{ 0xff2a3843 };
inline const juce::Colour thumbShadow{ 0x73000000 };
inline const juce::Colour thumbCentre{ 0xe6ffffff };

/** Name text of a disabled row, and the zoom factor's text. */
inline const juce::Colour nameDisabled{ 0xff696c76 };
inline const juce::Colour zoomText{ 0xff7fdfee };

/** Outline of a tempo box whose source has no tempo yet (a dull amber). */
inline const juce::Colour missingTempoOutline{ 0xff745f45 };
} // namespace RowPalette
