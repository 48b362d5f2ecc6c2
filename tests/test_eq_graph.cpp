#include <gtest/gtest.h>

#include "support/EditorFixture.h"
#include "support/PixelChecks.h"

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EqBandColours.h"
#include "ui/EqGraphGeometry.h"
#include "ui/EqGraphPainter.h"
#include "ui/Palette.h"

#include <cmath>

// The EQ graph: its geometry, and what the painter draws where, checked on images of the
// painter alone and on a snapshot of the real editor showing the EQ page.

namespace
{
using Band = SlivverAudioProcessor::EqBandControl;
using slivver::testing::coloursMatch;
using namespace eqgraphcolours;

constexpr float pulseAtMaximum = juce::MathConstants<float>::halfPi; // p = 1

void setBand (SlivverAudioProcessor& processor, int band, Band control, float value)
{
    auto* parameter = processor.eqParameters[10 + band * 6 + (int) control];
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct Rendered
{
    juce::Image image;
    std::vector<PaintedText> texts;

    const PaintedText* find (const juce::String& text) const
    {
        for (const auto& t : texts)
            if (t.text == text)
                return &t;

        return nullptr;
    }
};

/** The graph alone on a black image of the minimum editor size. */
Rendered renderGraph (const SlivverAudioProcessor& processor, int selectedBand = 0,
                      const float* spectrum = nullptr)
{
    Rendered result;
    result.image = juce::Image (juce::Image::ARGB, 760, 620, true);
    EqGraphState state;
    state.spectrumDb = spectrum;
    state.selectedEqBand = selectedBand;
    state.animationPhase = pulseAtMaximum;
    state.textLog = &result.texts;
    juce::Graphics g (result.image);
    EqGraphPainter (g, state, processor).paint();
    return result;
}

/** Pixels in `area` whose colour is within `tolerance` of `colour` (RGB only). */
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::abs (p.getRed() - colour.getRed()) <= tolerance &&
                std::abs (p.getGreen() - colour.getGreen()) <= tolerance &&
                std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }

    return count;
}

juce::Colour over (juce::Colour base, juce::Colour layer)
{
    return base.overlaidWith (layer);
}
} // namespace

TEST (EqGraphGeometry, MinimumAndLargestSizes)
{
    const auto small = EqGraphGeometry::forEditorSize (760, 620);
    EXPECT_FLOAT_EQ (small.gx, 81.0f);
    EXPECT_FLOAT_EQ (small.gw, 608.0f);
    EXPECT_FLOAT_EQ (small.gh, 190.0f);
    EXPECT_FLOAT_EQ (small.bottom(), 418.0f);
    EXPECT_FLOAT_EQ (small.centreY(), 323.0f);
    EXPECT_NEAR (small.xForFrequency (1000.0f), 408.88f, 0.01f);
    EXPECT_NEAR (small.xForFrequency (30.0f), 81.0f, 0.001f);
    EXPECT_NEAR (small.xForFrequency (20000.0f), 689.0f, 0.001f);
    EXPECT_FLOAT_EQ (small.yForGain (18.0f), 228.0f);
    EXPECT_FLOAT_EQ (small.yForGain (-18.0f), 418.0f);

    // Widths above 1160 only widen the margins.
    const auto large = EqGraphGeometry::forEditorSize (1500, 1250);
    EXPECT_FLOAT_EQ (large.x0, 200.0f);
    EXPECT_FLOAT_EQ (large.gx, 251.0f);
    EXPECT_FLOAT_EQ (large.gw, 1008.0f);
    EXPECT_FLOAT_EQ (large.gh, 820.0f);
}

TEST (EqGraphGeometry, RangeTipsStayBetween218AndTenBelowTheGraph)
{
    const auto geo = EqGraphGeometry::forEditorSize (760, 620);

    struct Case
    {
        const char* name;
        float nodeY, range;
        bool upper;
        float expected;
    };

    const Case cases[] = {
        { "off upper, 23 above", 323.0f, 0.0f, true, 300.0f },
        { "off lower, 23 below", 323.0f, 0.0f, false, 346.0f },
        { "+6 upper is 33.8 long", 323.0f, 6.0f, true, 323.0f - 33.8f },
        { "+6 lower stays 23", 323.0f, 6.0f, false, 346.0f },
        { "-6 lower is 33.8 long", 323.0f, -6.0f, false, 323.0f + 33.8f },
        { "node at the top, upper clamps", 228.0f, 12.0f, true, 218.0f },
        { "node at the bottom, lower clamps", 418.0f, -12.0f, false, 428.0f },
        { "node at the bottom, off lower clamps", 418.0f, 0.0f, false, 428.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (geo.rangeTipY ({ 300.0f, c.nodeY }, c.range, c.upper), c.expected, 0.001f) << c.name;
}

TEST (EqGraphPainting, GridLabelsAndCaptionSitWhereTheAxesPutThem)
{
    SlivverAudioProcessor processor;
    const auto r = renderGraph (processor);

    struct Label
    {
        juce::String text;
        juce::Rectangle<float> area;
    };

    // Frequency labels centred under their lines at y trunc(gb + 4) = 422 (1 kHz at
    // x 408.88, so its label starts at 391); gain labels right-aligned left of the graph
    // at trunc(y - 8).
    const auto geo = EqGraphGeometry::forEditorSize (760, 620);
    std::vector<Label> labels = {
        { "1k", { 391, 422, 34, 15 } },
        { "+18", { 52, 220, 25, 16 } },
        { "+6", { 52, 283, 25, 16 } },
        { "0", { 52, 315, 25, 16 } },
        { "-6", { 52, 346, 25, 16 } },
        { "-18", { 52, 410, 25, 16 } },
        { "POST-EQ SPECTRUM  /  DYN UP +  DOWN -", { 433, 218, 255, 17 } },
    };

    const std::pair<const char*, float> frequencyLabels[] = { { "50", 50.0f },     { "100", 100.0f },
                                                              { "200", 200.0f },   { "500", 500.0f },
                                                              { "2k", 2000.0f },   { "5k", 5000.0f },
                                                              { "10k", 10000.0f }, { "20k", 20000.0f } };
    for (const auto& [text, hz] : frequencyLabels)
        labels.push_back ({ text, { std::trunc (geo.xForFrequency (hz) - 17.0f), 422, 34, 15 } });

    for (const auto& label : labels)
    {
        const auto* t = r.find (label.text);
        ASSERT_NE (t, nullptr) << label.text;
        EXPECT_EQ (t->area, label.area) << label.text;
    }

    EXPECT_EQ (r.find ("+18")->colour, Palette::textMuted.withAlpha ((juce::uint8) 0xa6));
    EXPECT_EQ (r.find ("POST-EQ SPECTRUM  /  DYN UP +  DOWN -")->colour, Palette::textMuted);

    // Panel fill beside the gain labels, the 1 kHz grid bar in column 408 only.
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt (50, 390), graphFill, 0));
    const auto gridBar = over (graphFill, Palette::accent.withAlpha ((juce::uint8) 0x1a));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt (408, 240), gridBar, 1));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt (407, 240), graphFill, 0));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt (409, 240), graphFill, 0));

    // The -12 dB bar (y 386.33) lies in row 386 at the weak alpha.
    const auto weakBar = over (graphFill, Palette::accent.withAlpha ((juce::uint8) 0x17));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt (300, 386), weakBar, 1));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt (300, 385), graphFill, 0));
}

TEST (EqGraphPainting, DefaultBandsSitNumberedOnTheFlatCurve)
{
    SlivverAudioProcessor processor;
    const auto r = renderGraph (processor);
    const auto geo = EqGraphGeometry::forEditorSize (760, 620);

    // Flat curve: rows 322 and 323 carry it, rows 318 and 328 do not.
    EXPECT_GT (r.image.getPixelAt (150, 322).getGreen(), 180);
    EXPECT_GT (r.image.getPixelAt (150, 323).getGreen(), 180);
    EXPECT_LT (r.image.getPixelAt (150, 318).getGreen(), 40);
    EXPECT_LT (r.image.getPixelAt (150, 328).getGreen(), 40);

    const float frequencies[] = { 120.0f, 1000.0f, 8000.0f };

    for (int b = 0; b < 3; ++b)
    {
        const auto node = geo.nodePosition (processor, b);
        EXPECT_NEAR (node.x, geo.xForFrequency (frequencies[b]), 0.01f);
        EXPECT_FLOAT_EQ (node.y, 323.0f);

        const auto* number = r.find (juce::String (b + 1));
        ASSERT_NE (number, nullptr);
        EXPECT_EQ (number->area, juce::Rectangle<float> (std::trunc (node.x - 8), 315, 16, 16));
        EXPECT_EQ (number->colour, nodeText);

        const int cx = (int) node.x, cy = (int) node.y;

        // Core in the band's colour.
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (cx - 6, cy), eqBandColours[b], 2)) << b;
    }

    // Only three bands are active, so no fourth node.
    EXPECT_EQ (r.find ("4"), nullptr);

    // The selected band 1 has the larger ring (radius 12, thickness 2: rows 310..311 above
    // the centre) and a halo at radius 20; band 2's ring has radius 10 (row 313), and
    // row 311 above it is plain panel.
    const auto n0 = geo.nodePosition (processor, 0);
    const auto n1 = geo.nodePosition (processor, 1);
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt ((int) n0.x, 310), eqBandColours[0], 40));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt ((int) n1.x, 313), eqBandColours[1], 40));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt ((int) n1.x + 2, 311), graphFill, 3));

    // The selected body (radius 13) hides the curve between the core (8) and the ring (11).
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt ((int) n0.x + 10, 323), graphFill, 2));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt ((int) n0.x, 313), graphFill, 2));

    // The halo, looked for at 45 degrees (clear of arrows, grid and curve).
    const auto haloPixels = [&r] (juce::Point<float> node)
    {
        int tinted = 0;
        for (int y = (int) (node.y - 14.14f) - 1; y <= (int) (node.y - 14.14f) + 1; ++y)
            for (int x = (int) (node.x + 14.14f) - 1; x <= (int) (node.x + 14.14f) + 1; ++x)
                if (r.image.getPixelAt (x, y).getBlue() > graphFill.getBlue() + 3)
                    ++tinted;
        return tinted;
    };

    EXPECT_GT (haloPixels (n0), 0);
    EXPECT_EQ (haloPixels (n1), 0);
}

TEST (EqGraphPainting, RangeArrowsShowTheDynamicRange)
{
    SlivverAudioProcessor processor;
    const auto geo = EqGraphGeometry::forEditorSize (760, 620);
    const auto node = geo.nodePosition (processor, 1);
    const int nx = (int) node.x;

    // Range 0: faint heads 23 pixels away, no stems, no labels.
    {
        const auto r = renderGraph (processor, 1);
        EXPECT_GT (countNear (r.image, { nx - 6, 296, 13, 6 }, eqBandColours[1], 90), 0);
        EXPECT_GT (countNear (r.image, { nx - 6, 344, 13, 6 }, eqBandColours[1], 90), 0);
        EXPECT_EQ (countNear (r.image, { nx - 1, 303, 3, 6 }, eqBandColours[1], 90), 0) << "no stem";
        EXPECT_EQ (r.find ("+0.0"), nullptr);
    }

    // +6: the upper arrow is on, 33.8 long, with a stem and its label beside the tip.
    setBand (processor, 1, Band::range, 6.0f);
    {
        const auto r = renderGraph (processor, 1);
        const float tip = 323.0f - 33.8f;
        EXPECT_GT (countNear (r.image, { nx - 1, 300, 3, 6 }, eqBandColours[1], 40), 0) << "stem";
        EXPECT_GT (countNear (r.image, { nx - 6, (int) tip - 3, 13, 7 }, eqBandColours[1], 40), 0) << "head";

        const auto* label = r.find ("+6.0");
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->area,
                   juce::Rectangle<float> (std::trunc (node.x + 9), std::trunc (tip - 8), 34, 16));
        EXPECT_EQ (label->colour, eqBandColours[1].withAlpha ((juce::uint8) 0xfa));

        // Not selected: no label.
        EXPECT_EQ (renderGraph (processor, 0).find ("+6.0"), nullptr);
    }

    // -3 on a node at the bottom edge: the lower tip stops at gb + 10 and reads -3.0.
    setBand (processor, 1, Band::range, -3.0f);
    setBand (processor, 1, Band::gain, -18.0f);
    {
        const auto r = renderGraph (processor, 1);
        const auto* label = r.find ("-3.0");
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->area.getY(), std::trunc (428.0f - 8.0f));
    }
}

TEST (EqGraphPainting, GainlessTypesShowNoArrowsAndSitOnTheZeroLine)
{
    struct Case
    {
        const char* name;
        int type;
        bool arrows;
    };

    const Case cases[] = { { "Bell", 0, true },      { "High Pass", 1, false }, { "Low Pass", 2, false },
                           { "Low Shelf", 3, true }, { "High Shelf", 4, true }, { "Notch", 5, false } };

    // Band 3 (orange), so the accent-coloured curve cannot pass for an arrow.
    for (const auto& c : cases)
    {
        SlivverAudioProcessor processor;
        setBand (processor, 2, Band::type, (float) c.type);
        setBand (processor, 2, Band::gain, 9.0f);
        setBand (processor, 2, Band::range, 6.0f);

        const auto geo = EqGraphGeometry::forEditorSize (760, 620);
        const auto node = geo.nodePosition (processor, 2);
        EXPECT_FLOAT_EQ (node.y, c.arrows ? geo.yForGain (9.0f) : 323.0f) << c.name;

        const auto r = renderGraph (processor, 2);
        const int upperArrow =
            countNear (r.image, { (int) node.x - 6, (int) node.y - 40, 13, 24 }, eqBandColours[2], 40);
        EXPECT_EQ (upperArrow > 0, c.arrows) << c.name;
        EXPECT_EQ (r.find ("+6.0") != nullptr, c.arrows) << c.name;
    }
}

TEST (EqGraphPainting, SpectrumSpansBottomEdgeToNinetyPercent)
{
    SlivverAudioProcessor processor;
    std::array<float, 384> spectrum;
    const auto tint = over (graphFill, Palette::accent.withAlpha ((juce::uint8) 0x24));

    // -95 dB: nothing above the bottom edge.
    spectrum.fill (-95.0f);
    {
        const auto r = renderGraph (processor, 0, spectrum.data());
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (300, 416), graphFill, 0));
    }

    // +3 dB: filled up to 90 % of the height (y 247), clear above.
    spectrum.fill (3.0f);
    {
        const auto r = renderGraph (processor, 0, spectrum.data());
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (300, 250), tint, 1));
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (300, 400), tint, 1));
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (300, 245), graphFill, 0));
    }

    // -45 dB is half way: 418 - 0.45 * 190 = 332.5.
    spectrum.fill (-45.0f);
    {
        const auto r = renderGraph (processor, 0, spectrum.data());
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (300, 334), tint, 1));
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (300, 331), graphFill, 0));
    }
}

TEST (EqGraphPainting, ResponseCurveFollowsTheEq)
{
    SlivverAudioProcessor processor;
    setBand (processor, 1, Band::gain, 12.0f);
    const auto geo = EqGraphGeometry::forEditorSize (760, 620);
    const auto r = renderGraph (processor, 0);

    // Away from the node, the curve lies at the gain the EQ reports for that x.
    for (const int x : { 300, 350, 470, 520 })
    {
        const float t = ((float) x + 0.5f - geo.gx) / geo.gw;
        const float f = std::exp (t * 6.50229f + 3.4011974f);
        const float y = geo.yForGain (20.0f * std::log10 (processor.getEqMagnitudeAt (f)));
        EXPECT_GT (r.image.getPixelAt (x, (int) std::floor (y)).getGreen(), 150) << x;
        EXPECT_LT (r.image.getPixelAt (x, (int) std::floor (y) - 5).getGreen(), 60) << x;
    }

    // Between the curve and the 0 dB line the area is tinted; the EQ switched off flattens it.
    EXPECT_GT (r.image.getPixelAt (430, 300).getGreen(), graphFill.getGreen());
    processor.eqParameters[0]->setValueNotifyingHost (0.0f);
    const auto flat = renderGraph (processor, 0);
    EXPECT_TRUE (coloursMatch (flat.image.getPixelAt (300, 300), graphFill, 0));
    EXPECT_GT (flat.image.getPixelAt (300, 323).getGreen(), 180);

    // Beyond +18 dB the curve runs along the top edge.
    processor.eqParameters[0]->setValueNotifyingHost (1.0f);
    setBand (processor, 1, Band::gain, 18.0f);
    setBand (processor, 0, Band::gain, 18.0f);
    setBand (processor, 0, Band::frequency, 800.0f);
    ASSERT_GT (20.0f * std::log10 (processor.getEqMagnitudeAt (1500.0f)), 18.5f);
    const auto clipped = renderGraph (processor, 2);
    const int x1500 = (int) geo.xForFrequency (1500.0f);
    EXPECT_GT (clipped.image.getPixelAt (x1500, 228).getGreen(), 150);
    EXPECT_LT (clipped.image.getPixelAt (x1500, 233).getGreen(), 60);
}

TEST (EqGraphPainting, NoActiveBandDrawsNoNodes)
{
    SlivverAudioProcessor processor;
    for (int b = 0; b < 3; ++b)
        setBand (processor, b, Band::active, 0.0f);

    const auto r = renderGraph (processor, 0);

    for (int b = 1; b <= 8; ++b)
        EXPECT_EQ (r.find (juce::String (b)), nullptr);

    EXPECT_EQ (countNear (r.image, { 81, 228, 608, 190 }, eqBandColours[0], 30), 0);
    EXPECT_EQ (countNear (r.image, { 81, 228, 608, 190 }, eqBandColours[2], 30), 0);
}

//==============================================================================
using EqGraphEditor = slivver::testing::EditorFixture;

TEST_F (EqGraphEditor, SnapshotAtMinimumSizeShowsTheGraphOnTheEqPageOnly)
{
    const auto sourcesPage = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_FALSE (coloursMatch (sourcesPage.getPixelAt (60, 390), graphFill, 2));

    click (editor->eqPageButton);
    ASSERT_TRUE (editor->showEqPage);
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    // Panel (47, 211, 656, 233): fill just inside its corners' straight edges, the window
    // outside it.
    EXPECT_TRUE (coloursMatch (snapshot.getPixelAt (50, 390), graphFill, 0));
    EXPECT_TRUE (coloursMatch (snapshot.getPixelAt (700, 390), graphFill, 0));
    EXPECT_TRUE (coloursMatch (snapshot.getPixelAt (300, 441), graphFill, 0));
    EXPECT_FALSE (coloursMatch (snapshot.getPixelAt (44, 390), graphFill, 2));
    EXPECT_FALSE (coloursMatch (snapshot.getPixelAt (706, 390), graphFill, 2));
    EXPECT_FALSE (coloursMatch (snapshot.getPixelAt (300, 446), graphFill, 2));

    // The 1 kHz line in column 408; the flat curve on the 0 dB row 323.
    const auto gridBar = over (graphFill, Palette::accent.withAlpha ((juce::uint8) 0x1a));
    EXPECT_TRUE (coloursMatch (snapshot.getPixelAt (408, 240), gridBar, 1));
    EXPECT_GT (snapshot.getPixelAt (150, 323).getGreen(), 180);

    // The three default nodes at 120 Hz, 1 kHz and 8 kHz on the curve.
    const auto geo = EqGraphGeometry::forEditorSize (760, 620);
    const float frequencies[] = { 120.0f, 1000.0f, 8000.0f };

    for (int b = 0; b < 3; ++b)
    {
        const int x = (int) geo.xForFrequency (frequencies[b]);
        EXPECT_TRUE (coloursMatch (snapshot.getPixelAt (x - 6, 323), eqBandColours[b], 2)) << b;
    }

    // Identical to the painter fed with the editor's state, inside the graph.
    juce::Image painted (juce::Image::ARGB, 760, 620, true);
    {
        juce::Graphics g (painted);
        EqGraphState state;
        state.spectrumDb = editor->spectrumDb.data();
        state.selectedEqBand = editor->selectedEqBand;
        state.animationPhase = editor->animationPhase;
        EqGraphPainter (g, state, processor).paint();
    }

    int differing = 0;
    for (int y = 228; y < 418; ++y)
        for (int x = 81; x < 689; ++x)
            if (!coloursMatch (snapshot.getPixelAt (x, y), painted.getPixelAt (x, y), 1))
                ++differing;

    EXPECT_EQ (differing, 0);
}
