/*
 * Painting helpers shared by the editor's painters: colour constants beyond the palette, an
 * alpha-from-fraction helper, pixel truncation, and TextPainter. TextPainter draws single-line
 * text through a Graphics context and, when given a caller-owned vector, logs each string with its
 * area and colour.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/EditorPainter.h"

#include <cmath>
#include <vector>

/** Colours of the window painting beyond the shared palette. */
namespace paintcolours
{
inline const juce::Colour backgroundTop{ 0xff0e151d };
inline const juce::Colour backgroundBottom{ 0xff070c12 };
inline const juce::Colour panelHighlight{ 0xff1f2c36 };
inline const juce::Colour panelShadow{ 0xff121c25 };
inline const juce::Colour headerOutline{ 0xff3d5260 };
inline const juce::Colour tempoBoxOutline{ 0xff364b58 };
inline const juce::Colour panelTop{ 0xff18232c };
inline const juce::Colour panelBottom{ 0xff0f1820 };
inline const juce::Colour panelOutline{ 0xff384d5b };
inline const juce::Colour bandLine{ 0xff334753 };
inline const juce::Colour dropZoneOutline{ 0xff324c59 };
inline const juce::Colour cardFill{ 0xff0c161e };
inline const juce::Colour cardOutline{ 0xff304956 };
inline const juce::Colour stripSeparator{ 0xff304450 };
inline const juce::Colour stripFill{ 0xff0b141c };
inline const juce::Colour stripOutline{ 0xff304955 };
inline const juce::Colour footerTop{ 0xff1b2731 };
inline const juce::Colour footerOutline{ 0xff354a58 };
inline const juce::Colour footerCardOutline{ 0xff2d404c };
inline const juce::Colour meterCardFill{ 0xff0e1b24 };
inline const juce::Colour meterCardOutline{ 0xff2f4652 };
} // namespace paintcolours

/** The colour with an alpha byte from a 0..1 fraction (clamped, rounded to nearest). */
inline juce::Colour withAlphaFraction (juce::Colour c, float fraction)
{
    // Out-of-range fractions are clamped before the cast so they cannot wrap the byte. Inside the
    // range, 0.38 gives 255 * 0.38 = 96.9, rounded to 97, and 0.68 gives 173.
    if (fraction <= 0.0f)
        return c.withAlpha ((juce::uint8) 0);

    if (fraction >= 1.0f)
        return c.withAlpha ((juce::uint8) 255);

    return c.withAlpha ((juce::uint8) juce::roundToInt (255.0f * fraction));
}

/** Truncates toward zero to a whole number of pixels. */
inline float truncated (float v)
{
    // Unlike floor, negative values move up: -1.5 becomes -1, not -2.
    return std::trunc (v);
}

/** Draws single-line texts and, when a log is given, records what was drawn where. */
class TextPainter
{
public:
    // Keeps a reference to the Graphics and a pointer to the log, so both must outlive the
    // painter. A null log turns recording off.
    TextPainter (juce::Graphics& gr, std::vector<PaintedText>* textLog)
        : g (gr)
        , log (textLog)
    {
    }

    void draw (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Colour colour, juce::Justification justification)
    {
        g.setColour (colour);
        g.setFont (font);
        // The final true lets text that does not fit the area be shortened with an ellipsis.
        g.drawText (text, area, justification, true);
        record (text, area, colour);
    }

    // Public so that text drawn some other way can still be logged.
    void record (const juce::String& text, juce::Rectangle<float> area, juce::Colour colour)
    {
        if (log != nullptr)
            log->push_back ({ text, area, colour });
    }

private:
    juce::Graphics& g;
    std::vector<PaintedText>* log;
};
