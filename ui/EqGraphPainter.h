#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/EditorPainter.h"
#include "ui/EqGraphGeometry.h"

#include <vector>

class SlivverAudioProcessor;

/** Colours of the EQ graph beyond the shared palette and the band colours. */
namespace eqgraphcolours
{
inline const juce::Colour graphFill{ 0xff0a131b };
inline const juce::Colour graphOutline{ 0xff2f4854 };
inline const juce::Colour nodeText{ 0xff09161e };
} // namespace eqgraphcolours

/** What the graph needs from the editor; the band settings and the response curve
    are read from the processor while painting. */
struct EqGraphState
{
    EqGraphGeometry geometry = EqGraphGeometry::forEditorSize (760, 620);

    /** The smoothed output spectrum in dB at 384 log-spaced frequencies from 30 Hz to
        20 kHz; null draws no spectrum. Not owned. */
    const float* spectrumDb = nullptr;

    /** The response curve's gains in dB at its numResponsePoints points, as
        computeResponse() gives them; null computes them from the processor. Not owned. */
    const float* responseDb = nullptr;

    /** The band whose node is drawn larger with a pulsing halo and value labels. */
    int selectedEqBand = 0;

    /** Radians, advanced by the editor's timer; drives the halo's pulse. */
    float animationPhase = 0.0f;

    /** When set, every text drawn is also recorded here. */
    std::vector<PaintedText>* textLog = nullptr;
};

/** Paints the EQ page's graph: panel, frequency and gain grids with labels, the post-EQ
    spectrum, the combined response curve, a numbered node per active band with the
    dynamic-range arrows of bell and shelf bands, and the caption.

    Runs on the message thread inside the editor's paint, on every timer tick while the
    EQ page shows: 257 response evaluations, three paths and at most eight nodes. */
class EqGraphPainter
{
public:
    static constexpr int numSpectrumPoints = 384;
    static constexpr int numResponsePoints = 257;

    EqGraphPainter (juce::Graphics& g, const EqGraphState& state, const SlivverAudioProcessor& processor);

    void paint();

    /** Every pixel that the spectrum, the response curve and the nodes with their arrows,
        halo and labels can touch, wherever the bands are. */
    /** The combined response of the active bands, in dB clamped to the graph, at the
        curve's points from just above 30 Hz to 20 kHz. */
    static void computeResponse (const SlivverAudioProcessor& processor, float* gainsDb);

    static juce::Rectangle<int> liveArea (const EqGraphGeometry& geometry);

    /** The selected node's pulsing halo around `node`: the rows it covers, across the
        whole live area, so that the area's edges stay clear of the spectrum and the
        curve (see repaintExactly). */
    static juce::Rectangle<int> haloArea (const EqGraphGeometry& geometry, juce::Point<float> node);

    /** Every pixel the graph paints, its grid labels and caption included. */
    static juce::Rectangle<int> paintedArea (const EqGraphGeometry& geometry);

private:
    void paintPanel();
    void paintFrequencyGrid();
    void paintGainGrid();
    void paintSpectrum();
    void paintResponse();
    void paintBand (int band);
    void paintRangeArrow (int band, juce::Point<float> node, float nodeRadius, float rangeDb, bool upper,
                          bool selected);
    void paintCaption();

    juce::Graphics& g;
    const EqGraphState& state;
    const SlivverAudioProcessor& processor;
    const EqGraphGeometry& geo;
    const float pulse;
};
