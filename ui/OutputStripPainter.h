#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/OutputAnalysisTaps.h"
#include "ui/PaintHelpers.h"

#include <array>
#include <cstdint>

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

/** Every pixel of the strip that live output can change (strip, peak bars, light). */
juce::Rectangle<int> outputStripLiveArea (const OutputStripGeometry& geometry);

/** What the strip shows of the monitor: the newest 256 buckets, oldest first, with
    buckets too quiet to draw (or never written) as silence without a colour. Two equal
    values draw the same strip (given the same note state and pulse). */
struct OutputStripLevels
{
    std::array<float, slivver::OutputAnalysisTaps::numMonitorBuckets> peaks{};
    std::array<std::uint8_t, slivver::OutputAnalysisTaps::numMonitorBuckets> codes{};

    bool operator== (const OutputStripLevels& other) const
    {
        return peaks == other.peaks && codes == other.codes;
    }
    bool operator!= (const OutputStripLevels& other) const { return !(*this == other); }
};

OutputStripLevels readOutputStripLevels (const slivver::OutputAnalysisTaps& taps);
