#pragma once

#include <juce_graphics/juce_graphics.h>

class SlivverAudioProcessor;

/** Where the output-EQ graph lies in the editor window and how it maps frequency and
    gain to pixels. The graph painting and the editor's mouse handling both use it, so
    what is drawn is exactly what the mouse grabs.

    All values are editor pixels (float). The frequency axis is logarithmic from 30 Hz
    at gx to 20 kHz at gx + gw; the gain axis is linear from +18 dB at the top (y 228)
    to -18 dB at the bottom. */
struct EqGraphGeometry
{
    /** The geometry for an editor of this size (the layout's column quantities). */
    static EqGraphGeometry forEditorSize (int width, int height) noexcept;

    static constexpr float top = 228.0f;
    static constexpr float logMinFrequency = 3.4011974f; // ln 30
    static constexpr float logFrequencySpan = 6.50229f;  // ln (20000 / 30)
    static constexpr float minFrequency = 30.0f;
    static constexpr float maxFrequency = 20000.0f;
    static constexpr float maxGainDb = 18.0f;

    /** The content column: left edge, width with margins, usable height. */
    float x0 = 0.0f, cw = 0.0f, ch = 0.0f;

    /** Graph left, width and height. */
    float gx = 0.0f, gw = 0.0f, gh = 0.0f;

    float bottom() const noexcept { return top + gh; }
    float centreY() const noexcept { return top + gh * 0.5f; }

    /** x of a frequency in Hz (no clamping: the caller decides what lies outside). */
    float xForFrequency (float frequencyHz) const noexcept;

    /** y of a gain in dB. */
    float yForGain (float gainDb) const noexcept;

    /** Tip of a band's range arrow, which is also its drag handle: 23 pixels from the
        node plus 1.8 pixels per dB of range in the arrow's direction, kept between
        y 218 and 10 pixels below the graph. */
    float rangeTipY (juce::Point<float> node, float rangeDb, bool upper) const noexcept;

    /** A band's node: its frequency across, its gain (0 dB for gainless types) down.
        Frequencies below 30 Hz sit on the left edge, above 20 kHz on the right edge.
        A band outside 0..7 sits at the left edge on the 0 dB line. */
    juce::Point<float> nodePosition (const SlivverAudioProcessor& processor, int band) const;

    /** High pass, low pass and notch have no gain and no dynamic range. */
    static bool isGainlessType (int type) noexcept { return type == 1 || type == 2 || type == 5; }
};
