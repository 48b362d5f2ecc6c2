/*
 * Places the output-EQ graph in the editor window and maps frequencies, gains and band settings to
 * pixel positions. forEditorSize derives the column sizes the same way as the editor's layout, and
 * the mapping methods rely on gx, gw and gh being set from it.
 */
#include "ui/EqGraphGeometry.h"

#include "engine/SlivverAudioProcessor.h"

#include <algorithm>
#include <cmath>

EqGraphGeometry EqGraphGeometry::forEditorSize (int width, int height) noexcept
{
    // The same integer column arithmetic as the editor's layout.
    const int cw = std::min (width, 1160);
    const int x0 = (width - (cw - 60)) / 2;
    const int ch = std::max (height, 602);

    EqGraphGeometry geometry;
    geometry.x0 = (float) x0;
    geometry.cw = (float) cw;
    geometry.ch = (float) ch;
    geometry.gx = (float) (x0 + 51);
    geometry.gw = (float) (cw - 152);
    geometry.gh = (float) (ch - 430);
    return geometry;
}

float EqGraphGeometry::xForFrequency (float frequencyHz) const noexcept
{
    // 1000 Hz gives (6.9078 - 3.4012) / 6.50229 ≈ 0.539 of gw from gx.
    return gx + (std::log (frequencyHz) - logMinFrequency) * gw / logFrequencySpan;
}

float EqGraphGeometry::yForGain (float gainDb) const noexcept
{
    // +18 dB lands on top and -18 dB on top + gh, because each dB moves gh / 36 px.
    return gainDb * gh / -36.0f + (gh * 0.5f + top);
}

float EqGraphGeometry::rangeTipY (juce::Point<float> node, float rangeDb, bool upper) const noexcept
{
    const float extent = upper ? std::max (rangeDb, 0.0f) : std::max (-rangeDb, 0.0f);
    const float length = 23.0f + 1.8f * extent;
    const float tip = upper ? node.y - length : node.y + length;
    return juce::jlimit (218.0f, bottom() + 10.0f, tip);
}

juce::Point<float> EqGraphGeometry::nodePosition (const SlivverAudioProcessor& processor, int band) const
{
    using Band = SlivverAudioProcessor::EqBandControl;

    // An out-of-range band sits on the 0 dB line.
    if (band < 0 || band >= slivver::layout::numEqBands)
        return { gx, yForGain (0.0f) };

    const float frequency = processor.getEqBandValue (band, Band::frequency);
    const int type = juce::roundToInt (processor.getEqBandValue (band, Band::type));
    const float gain = isGainlessType (type) ? 0.0f : processor.getEqBandValue (band, Band::gain);
    // Frequencies above 20 kHz clamp to the right edge, and those below 30 Hz sit at gx.
    const float x = frequency < minFrequency ? gx : xForFrequency (std::min (frequency, maxFrequency));
    return { x, yForGain (gain) };
}
