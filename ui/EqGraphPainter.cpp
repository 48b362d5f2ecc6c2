/*
 * Draws the EQ graph back to front: panel, frequency grid, gain grid, spectrum, response curve,
 * each band's node with its range arrows, then the caption. A painter is built for one paint call
 * and holds references to the graphics context, the editor's state and the processor, plus the
 * geometry and a pulse value worked out once from the animation phase. The curve comes from
 * state.responseDb when it is set; otherwise computeResponse asks the processor for its magnitude
 * at log-spaced frequencies. The static area helpers use the same panel rectangle and node margins
 * as the drawing code, so the two must change together.
 */
#include "ui/EqGraphPainter.h"

#include "engine/SlivverAudioProcessor.h"
#include "ui/EqBandColours.h"
#include "ui/Palette.h"
#include "ui/PaintHelpers.h"
#include "ui/SlivverFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
using Band = SlivverAudioProcessor::EqBandControl;
using namespace eqgraphcolours;

/** Grid labels: "50" below 1 kHz, "1k", "20k" above. */
juce::String frequencyLabel (int hz)
{
    // Integer division makes the value thousands: 2000 gives "2k" and 500 gives "500". Every grid
    // value above 1000 is an exact thousand, so nothing is cut off.
    return hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k";
}

juce::String gainLabel (int db)
{
    // Only positive values get an explicit "+": 6 gives "+6", 0 gives "0", and -6 keeps its own
    // minus.
    return db > 0 ? "+" + juce::String (db) : juce::String (db);
}

juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    // The alpha is a byte from 0 to 255. For example, 0xa6 is 166, which is about 65 % opacity.
    return c.withAlpha ((juce::uint8) alpha);
}
} // namespace

// pulse maps the sine of the phase from [-1, 1] onto [0, 1]. A phase of 0 gives 0.5 and a phase of
// pi/2 gives 1. geo refers into the state, so the state must outlive the painter.
EqGraphPainter::EqGraphPainter (juce::Graphics& graphics, const EqGraphState& s,
                                const SlivverAudioProcessor& p)
    : g (graphics)
    , state (s)
    , processor (p)
    , geo (s.geometry)
    , pulse (0.5f + 0.5f * std::sin (s.animationPhase))
{
}

void EqGraphPainter::paint()
{
    // Each step paints over the ones before it, so the response curve lies on top of the spectrum
    // and the nodes lie on top of both.
    paintPanel();
    paintFrequencyGrid();
    paintGainGrid();
    paintSpectrum();
    paintResponse();

    // Band by band, so a later node covers an earlier band's arrows.
    for (int b = 0; b < slivver::layout::numEqBands; ++b)
        paintBand (b);

    paintCaption();
}

juce::Rectangle<int> EqGraphPainter::liveArea (const EqGraphGeometry& geo)
{
    // Nodes stay on the grid; around them reach the halo (21 pixels), the arrow tips
    // (from y 218 to 10 below the grid, heads and labels 8 more) and the range labels
    // (43 pixels right of a node).
    const juce::Rectangle<float> panel (geo.x0 + 17.0f, 211.0f, geo.cw - 104.0f, geo.ch - 387.0f);
    // The node box is 24 pixels beyond the grid on the left, top and bottom, which covers the
    // 21-pixel halo. On the right it is 48 pixels, which also fits a range label placed 9 pixels
    // right of the node and 34 pixels wide.
    const auto nodes = juce::Rectangle<float>::leftTopRightBottom (
        geo.gx - 24.0f, EqGraphGeometry::top - 24.0f, geo.gx + geo.gw + 48.0f, geo.bottom() + 24.0f);
    return panel.getUnion (nodes).getSmallestIntegerContainer().expanded (1);
}

juce::Rectangle<int> EqGraphPainter::haloArea (const EqGraphGeometry& geo, juce::Point<float> node)
{
    // For a node at y 300 the square runs from 279 to 321, and expanding it by one pixel gives
    // rows 278 to 322, a height of 44. Those rows then span the full width of the live area.
    const auto rows = juce::Rectangle<float> (node.x - 21.0f, node.y - 21.0f, 42.0f, 42.0f)
                          .getSmallestIntegerContainer()
                          .expanded (1);
    const auto live = liveArea (geo);
    return { live.getX(), rows.getY(), live.getWidth(), rows.getHeight() };
}

juce::Rectangle<int> EqGraphPainter::paintedArea (const EqGraphGeometry& geo)
{
    // Gain labels 29 pixels left of the grid, frequency labels 19 below it, the caption
    // right-aligned at the top.
    const auto labels = juce::Rectangle<float>::leftTopRightBottom (
        geo.gx - 30.0f, 210.0f, std::max (geo.gx + geo.gw + 18.0f, geo.x0 + geo.cw - 102.0f),
        geo.bottom() + 20.0f);
    return liveArea (geo).getUnion (labels.getSmallestIntegerContainer().expanded (1));
}

void EqGraphPainter::paintPanel()
{
    // This must stay the same rectangle as the panel in liveArea.
    const juce::Rectangle<float> panel (geo.x0 + 17.0f, 211.0f, geo.cw - 104.0f, geo.ch - 387.0f);
    g.setColour (graphFill);
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (graphOutline);
    g.drawRoundedRectangle (panel, 8.0f, 1.0f);
}

void EqGraphPainter::paintFrequencyGrid()
{
    static constexpr int frequencies[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    const auto labelColour = withAlphaByte (Palette::textMuted, 0xa6);
    const auto font = makeSlivverFont (10.0f);
    TextPainter text (g, state.textLog);

    for (int f : frequencies)
    {
        // The x position is truncated so that each 1-pixel line falls on a whole pixel column.
        const float x = geo.xForFrequency ((float) f);

        // A grid with no height skips the lines but still draws the labels.
        if (geo.gh > 0.0f)
        {
            g.setColour (withAlphaByte (Palette::accent, 0x1a));
            g.fillRect (juce::Rectangle<float> (truncated (x), EqGraphGeometry::top, 1.0f, geo.gh));
        }

        // Each label box is 34 pixels wide, centred on its line, and starts 4 pixels below the
        // grid.
        text.draw (frequencyLabel (f),
                   { truncated (x - 17.0f), truncated (geo.bottom() + 4.0f), 34.0f, 15.0f }, font,
                   labelColour, juce::Justification::centred);
    }
}

void EqGraphPainter::paintGainGrid()
{
    static constexpr int gains[] = { -18, -12, -6, 0, 6, 12, 18 };
    const auto labelColour = withAlphaByte (Palette::textMuted, 0xa6);
    const auto font = makeSlivverFont (10.0f);
    TextPainter text (g, state.textLog);

    for (int db : gains)
    {
        const float y = geo.yForGain ((float) db);

        if (geo.gw > 0.0f)
        {
            // The 0 dB line is drawn with alpha 0x45, roughly three times as strong as the 0x17 of
            // the other gain lines.
            g.setColour (withAlphaByte (Palette::accent, db == 0 ? 0x45 : 0x17));
            g.fillRect (juce::Rectangle<float> (geo.gx, truncated (y), geo.gw, 1.0f));
        }

        // The boxes are 25 wide and end 4 pixels left of the grid, centred 8 pixels either side of
        // the line.
        text.draw (gainLabel (db), { truncated (geo.gx - 29.0f), truncated (y - 8.0f), 25.0f, 16.0f }, font,
                   labelColour, juce::Justification::centredRight);
    }
}

void EqGraphPainter::paintSpectrum()
{
    // Without spectrum data no spectrum is drawn; the rest of the graph still paints.
    if (state.spectrumDb == nullptr)
        return;

    // -90 dB and below on the bottom edge, 0 dB and above at 90 % of the height.
    juce::Path spectrum;
    spectrum.preallocateSpace (3 * (numSpectrumPoints + 3));
    spectrum.startNewSubPath (geo.gx, geo.bottom());

    for (int i = 0; i < numSpectrumPoints; ++i)
    {
        // For example, -45 dB gives a level of 0.5, which sits 0.45 of the grid height above the
        // bottom edge.
        const float level = juce::jlimit (0.0f, 1.0f, (state.spectrumDb[i] + 90.0f) / 90.0f);
        // The points are spread evenly across the grid: point 0 is at gx and point 383 is at gx +
        // gw.
        spectrum.lineTo (geo.gx + geo.gw * (float) i / (float) (numSpectrumPoints - 1),
                         geo.bottom() - 0.9f * geo.gh * level);
    }

    // Dropping back to the bottom edge and closing the path makes the fill cover the area under
    // the spectrum.
    spectrum.lineTo (geo.gx + geo.gw, geo.bottom());
    spectrum.closeSubPath();
    g.setColour (withAlphaByte (Palette::accent, 0x24));
    g.fillPath (spectrum);
}

// gainsDb must have room for numResponsePoints floats. The frequencies are evenly spaced in log
// frequency, because t runs linearly from 0 to 1 inside the exponent.
void EqGraphPainter::computeResponse (const SlivverAudioProcessor& processor, float* gainsDb)
{
    for (int i = 0; i < numResponsePoints; ++i)
    {
        const float t = (float) i / (float) (numResponsePoints - 1);

        // The first sample sits just above 30 Hz, the bottom of the frequency parameter.
        const float frequency =
            i == 0 ? 30.000002f
                   : std::exp (t * EqGraphGeometry::logFrequencySpan + EqGraphGeometry::logMinFrequency);
        const float magnitude = processor.getEqMagnitudeAt (frequency);

        // A non-finite magnitude draws as the centre line rather than a broken path.
        gainsDb[i] = std::isfinite (magnitude)
                         ? juce::jlimit (-EqGraphGeometry::maxGainDb, EqGraphGeometry::maxGainDb,
                                         20.0f * std::log10 (std::max (magnitude, 0.00001f)))
                         : 0.0f;
    }
}

void EqGraphPainter::paintResponse()
{
    // This stack buffer is used only when the state supplies no precomputed gains.
    float computed[numResponsePoints];
    const float* gains = state.responseDb;

    if (gains == nullptr)
    {
        computeResponse (processor, computed);
        gains = computed;
    }

    juce::Path area, curve;
    area.preallocateSpace (3 * (numResponsePoints + 3));
    curve.preallocateSpace (3 * numResponsePoints);
    // The fill starts and ends on the centre line, so it shades the band between the curve and
    // that line.
    area.startNewSubPath (geo.gx, geo.centreY());

    for (int i = 0; i < numResponsePoints; ++i)
    {
        const float t = (float) i / (float) (numResponsePoints - 1);
        const juce::Point<float> point (geo.gx + t * geo.gw, geo.yForGain (gains[i]));

        area.lineTo (point);

        // The stroked curve is a separate open path, so its stroke leaves out the fill's closing
        // edges along the centre line.
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    area.lineTo (geo.gx + geo.gw, geo.centreY());
    area.closeSubPath();

    g.setColour (withAlphaByte (Palette::accent, 0x1f));
    g.fillPath (area);
    g.setColour (withAlphaByte (Palette::accent, 0xf2));
    g.strokePath (curve, juce::PathStrokeType (2.2f));
}

void EqGraphPainter::paintBand (int band)
{
    // A band whose active value is below 0.5 draws neither a node nor arrows.
    if (processor.getEqBandValue (band, Band::active) < 0.5f)
        return;

    const auto node = geo.nodePosition (processor, band);
    const auto colour = eqBandColours[band];
    const bool selected = band == state.selectedEqBand;
    const float radius = selected ? 13.0f : 11.0f;

    const auto circle = [node] (float r)
    { return juce::Rectangle<float> (node.x - r, node.y - r, 2 * r, 2 * r); };

    if (selected)
    {
        // As pulse goes from 0 to 1, the halo's alpha goes from 0.08 to 0.19 and its radius from
        // 18 to 20.
        g.setColour (withAlphaFraction (colour, 0.08f + 0.11f * pulse));
        g.drawEllipse (circle (18.0f + 2.0f * pulse), 1.4f);
    }

    // The body hides the grid and the curve under the node.
    g.setColour (graphFill);
    // The body is filled with the graph's fill colour, then a band-coloured ring is drawn at
    // radius minus 1, and an 8-pixel core is filled for the number to sit on.
    g.fillEllipse (circle (radius));
    g.setColour (colour);
    g.drawEllipse (circle (radius - 1.0f), 2.0f);
    g.fillEllipse (circle (8.0f));

    TextPainter text (g, state.textLog);
    text.draw (juce::String (band + 1),
               { truncated (node.x - 8.0f), truncated (node.y - 8.0f), 16.0f, 16.0f },
               makeSlivverBoldFont (10.0f), nodeText, juce::Justification::centred);

    // The type value is rounded to an integer. Types the geometry reports as gainless get no range
    // arrows.
    const int type = juce::roundToInt (processor.getEqBandValue (band, Band::type));

    if (EqGraphGeometry::isGainlessType (type))
        return;

    const float range = processor.getEqBandValue (band, Band::range);
    paintRangeArrow (band, node, radius, range, true, selected);
    paintRangeArrow (band, node, radius, range, false, selected);
}

// dir is -1 for the upper arrow, which points up the screen. An arrow counts as on only when the
// range goes past 0.05 dB in its own direction. For example, a range of +3 lights the upper arrow
// and leaves the lower one as a dim head only.
void EqGraphPainter::paintRangeArrow (int band, juce::Point<float> node, float nodeRadius, float rangeDb,
                                      bool upper, bool selected)
{
    const float dir = upper ? -1.0f : 1.0f;
    const float tipY = geo.rangeTipY (node, rangeDb, upper);
    const bool on = upper ? rangeDb > 0.05f : rangeDb < -0.05f;
    const auto colour = withAlphaByte (eqBandColours[band], on ? 0xfa : (selected ? 0xa3 : 0x7a));

    g.setColour (colour);

    // The stem runs from the edge of the node to 5 pixels short of the tip.
    if (on)
        g.drawLine (node.x, node.y + dir * nodeRadius, node.x, tipY - dir * 5.0f, 1.5f);

    juce::Path head;
    // The chevron is 10 pixels wide. Its apex is 3 pixels beyond the tip and its arms sit 2 pixels
    // behind it.
    head.startNewSubPath (node.x - 5.0f, tipY - dir * 2.0f);
    head.lineTo (node.x, tipY + dir * 3.0f);
    head.lineTo (node.x + 5.0f, tipY - dir * 2.0f);
    g.strokePath (head, juce::PathStrokeType (selected ? 2.2f : 1.7f));

    // Only the selected band labels its lit arrow, with one decimal place: a range of 3 reads
    // "+3.0" and -2.5 reads "-2.5".
    if (selected && on)
    {
        TextPainter text (g, state.textLog);
        text.draw ((rangeDb > 0.0f ? "+" : "") + juce::String (rangeDb, 1),
                   { truncated (node.x + 9.0f), truncated (tipY - 8.0f), 34.0f, 16.0f },
                   makeSlivverBoldFont (10.0f), colour, juce::Justification::centredLeft);
    }
}

void EqGraphPainter::paintCaption()
{
    TextPainter text (g, state.textLog);
    // The caption box is 255 wide and ends at x0 + cw - 102, which is the right edge that
    // paintedArea accounts for.
    text.draw ("POST-EQ SPECTRUM  /  DYN UP +  DOWN -",
               { truncated (geo.x0 + geo.cw - 357.0f), 218.0f, 255.0f, 17.0f }, makeSlivverBoldFont (11.0f),
               Palette::textMuted, juce::Justification::centredRight);
}
