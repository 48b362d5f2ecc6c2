/*
 * Drives the real plugin editor with synthetic mouse events to check how the EQ graph places band
 * nodes and range handles, which band a press grabs, and how node and handle drags change the band
 * parameters inside host gestures. GestureLog listens to every EQ parameter and counts gesture
 * begins and ends per parameter index, so tests can check that each press opens the right gestures
 * and each release or editor teardown closes them. The EqMouse fixture switches to the EQ page
 * first and keeps the press point, because drag and release events are built relative to it. The
 * second half writes known signals into the processor's analysis ring, runs the editor's spectrum
 * update, and compares the result with a slow double-precision DFT reference.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"

#include "support/EditorFixture.h"

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EqGraphGeometry.h"

#include <cmath>
#include <complex>
#include <limits>
#include <map>

// Mouse editing on the EQ graph (synthetic events delivered to the real editor), band
// selection through the graph, and the spectrum analysis that feeds the display.

namespace
{
using Band = SlivverAudioProcessor::EqBandControl;
using slivver::testing::pump;

// Band parameters start at index 10 of eqParameters, six per band, in the order of the control
// enum: band 2 with a control whose enum value is 3 sits at 10 + 12 + 3 = 25.
juce::RangedAudioParameter* bandParameter (SlivverAudioProcessor& processor, int band, Band control)
{
    return processor.eqParameters[10 + band * 6 + (int) control];
}

void setBand (SlivverAudioProcessor& processor, int band, Band control, float value)
{
    auto* parameter = bandParameter (processor, band, control);
    ASSERT_NE (parameter, nullptr);
    // The value is given in the parameter's own units (Hz, dB, type number) and converted to the
    // 0..1 range that setValueNotifyingHost takes.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

using slivver::testing::mouseEvent;

/** Counts begin and end of the host gestures on every EQ parameter. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (SlivverAudioProcessor& p)
        : processor (p)
    {
        // Null slots are skipped both here and in the destructor, so only real parameters are
        // listened to.
        for (auto* parameter : processor.eqParameters)
            if (parameter != nullptr)
                parameter->addListener (this);
    }

    // Removing the listener keeps the parameters from calling into a log that has gone out of
    // scope while the processor lives on.
    ~GestureLog() override
    {
        for (auto* parameter : processor.eqParameters)
            if (parameter != nullptr)
                parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}

    // Counts are keyed by parameter index, not by pointer, so count() looks a parameter up through
    // getParameterIndex().
    void parameterGestureChanged (int index, bool starting) override { (starting ? begun : ended)[index]++; }

    int begins (juce::RangedAudioParameter* parameter) const { return count (begun, parameter); }
    int ends (juce::RangedAudioParameter* parameter) const { return count (ended, parameter); }
    int totalBegins() const { return total (begun); }
    int totalEnds() const { return total (ended); }

private:
    static int count (const std::map<int, int>& m, juce::RangedAudioParameter* parameter)
    {
        const auto it = m.find (parameter->getParameterIndex());
        // A parameter that never had a gesture reports 0 rather than adding a map entry.
        return it == m.end() ? 0 : it->second;
    }

    static int total (const std::map<int, int>& m)
    {
        int sum = 0;
        for (const auto& entry : m)
            sum += entry.second;
        return sum;
    }

    SlivverAudioProcessor& processor;
    std::map<int, int> begun, ended;
};

struct EqMouse : slivver::testing::EditorFixture
{
    EqMouse()
    {
        // Every EqMouse test starts on the EQ page, because presses off that page are ignored.
        click (editor->eqPageButton);
        EXPECT_TRUE (editor->showEqPage);
    }

    juce::Point<float> node (int band) const { return editor->getEqNodePosition (band); }

    void press (juce::Point<float> p)
    {
        // The press point is kept so later drag and release events carry it as their mouse-down
        // position.
        down = p;
        editor->mouseDown (mouseEvent (*editor, p, p, false));
    }

    void dragTo (juce::Point<float> p) { editor->mouseDrag (mouseEvent (*editor, p, down, true)); }
    void release (juce::Point<float> p) { editor->mouseUp (mouseEvent (*editor, p, down, true)); }

    float value (int band, Band control) const { return processor.getEqBandValue (band, control); }

    // Pixel positions for a 760 by 620 editor: the graph spans x 81 to 689 for 30 Hz to 20 kHz on
    // a log scale, and y 228 to 418 for +18 to -18 dB, with 0 dB at 323.
    const EqGraphGeometry geo = EqGraphGeometry::forEditorSize (760, 620);
    juce::Point<float> down;
};
} // namespace

TEST_F (EqMouse, NodePositionsFollowTheBandSettings)
{
    // Bands with index 3 and 4 are switched on; band 4 becomes type 1 and gets +12 dB, which its
    // node must ignore.
    setBand (processor, 3, Band::active, 1.0f);
    setBand (processor, 4, Band::active, 1.0f);
    setBand (processor, 4, Band::type, 1.0f); // High Pass
    setBand (processor, 4, Band::gain, 12.0f);
    setBand (processor, 5, Band::frequency, 19000.0f);
    setBand (processor, 5, Band::gain, -18.0f);
    setBand (processor, 6, Band::frequency, 30.0f);
    setBand (processor, 6, Band::gain, 18.0f);

    struct Case
    {
        const char* name;
        int band;
        float x, y;
    };

    // 19 kHz at -18 dB lands at the bottom edge, 418, and 30 Hz at +18 dB at the top left, (81,
    // 228); band indices outside 0..7 fall back to the left edge at 0 dB.
    const Case cases[] = {
        { "band 1 at 120 Hz, 0 dB", 0, geo.xForFrequency (120.0f), 323.0f },
        { "band 2 at 1 kHz, 0 dB", 1, 408.88f, 323.0f },
        { "band 3 at 8 kHz, 0 dB", 2, geo.xForFrequency (8000.0f), 323.0f },
        { "band 4 at 250 Hz", 3, geo.xForFrequency (250.0f), 323.0f },
        { "high pass ignores its +12 dB", 4, geo.xForFrequency (1500.0f), 323.0f },
        { "19 kHz at -18 dB", 5, geo.xForFrequency (19000.0f), 418.0f },
        { "30 Hz at +18 dB", 6, 81.0f, 228.0f },
        { "no band 9", 8, 81.0f, 323.0f },
        { "no band 0", -1, 81.0f, 323.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (node (c.band).x, c.x, 0.02f) << c.name;
        EXPECT_NEAR (node (c.band).y, c.y, 0.001f) << c.name;
    }

    // Larger windows move the graph: at 1500 x 1250 the 1 kHz node is at
    // 251 + (ln 1000 - ln 30) * 1008 / 6.50229, 0 dB at 228 + 410.
    editor->setSize (1500, 1250);
    // The graph is now 1008 px wide from x 251, and 3.4011974 is the ln 30 of the comment above.
    EXPECT_NEAR (node (1).x, 251.0f + (std::log (1000.0f) - 3.4011974f) * 1008.0f / 6.50229f, 0.02f);
    EXPECT_NEAR (node (1).y, 638.0f, 0.001f);
}

TEST_F (EqMouse, PressesGrabNodesHandlesOrNothing)
{
    // Band 2 selected by default is band index 0; band index 1 sits at (408.88, 323).
    const auto n = node (1);

    struct Case
    {
        const char* name;
        juce::Point<float> offset;
        int dragged, rangeBand;
        bool upper;
    };

    // The "10 px up" case is 10 px from the node but only 13 px from the upper handle, and the
    // handle wins; at 30 px right nothing is within reach.
    const Case cases[] = {
        { "on the node", { 0, 0 }, 1, -1, false },
        { "7 px right grabs the node", { 7, 0 }, 1, -1, false },
        { "upper handle 23 px above", { 0, -23 }, -1, 1, true },
        { "lower handle 23 px below", { 0, 23 }, -1, 1, false },
        { "near the upper handle", { 6, -30 }, -1, 1, true },
        { "15 px right: near node", { 15, 0 }, 1, -1, false },
        { "10 px up: closer to the node than 24 but to a handle than 14", { 0, -10 }, -1, 1, true },
        { "30 px right: nothing", { 30, 0 }, -1, -1, false },
    };

    for (const auto& c : cases)
    {
        // Each case starts with band index 0 selected and a fresh log, so the selection and
        // gesture counts reflect this press alone.
        editor->selectEqBand (0);
        GestureLog log (processor);
        press (n + c.offset);
        EXPECT_EQ (editor->draggedEqBand, c.dragged) << c.name;
        EXPECT_EQ (editor->rangeDragBand, c.rangeBand) << c.name;

        if (c.rangeBand >= 0)
        {
            EXPECT_EQ (editor->rangeDragUp, c.upper) << c.name;
        }

        const bool grabbed = c.dragged >= 0 || c.rangeBand >= 0;
        EXPECT_EQ (editor->selectedEqBand, grabbed ? 1 : 0) << c.name;
        // A node grab opens two gestures (frequency and gain), a handle grab opens one (range), a
        // miss opens none.
        EXPECT_EQ (log.totalBegins(), c.dragged >= 0 ? 2 : (c.rangeBand >= 0 ? 1 : 0)) << c.name;

        release (n + c.offset);
        EXPECT_EQ (editor->draggedEqBand, -1);
        EXPECT_EQ (editor->rangeDragBand, -1);
        // Every gesture opened by the press must be closed by the release.
        EXPECT_EQ (log.totalEnds(), log.totalBegins()) << c.name;
    }

    // The first band in index order wins on a node press, not the nearest.
    setBand (processor, 2, Band::frequency, 1030.0f);
    // Band index 2 at 1030 Hz sits about 2.8 px right of this node, so the press at +5 px is
    // closer to it, yet band index 1 is still grabbed.
    press (n + juce::Point<float> (5.0f, 0.0f));
    EXPECT_EQ (editor->draggedEqBand, 1);
    release (n);
}

TEST_F (EqMouse, PressesOutsideTheGraphOrPageOrOnInactiveBandsDoNothing)
{
    // The graph grown by 26 pixels: x 55 .. 715, y 202 .. 444.
    setBand (processor, 0, Band::frequency, 30.0f);
    const auto low = node (0);
    // 30 Hz puts the node on the graph's left edge, 81.
    ASSERT_NEAR (low.x, 81.0f, 0.01f);

    // x 60 lies in the 26 px margin left of the graph and is 21 px from the node, so the node is
    // grabbed.
    press ({ 60.0f, 323.0f });
    EXPECT_EQ (editor->draggedEqBand, 0) << "inside the margin, within 24 px of the node";
    release ({ 60.0f, 323.0f });

    press ({ 54.0f, 323.0f }); // 27 px away: too far for the node anyway
    EXPECT_EQ (editor->draggedEqBand, -1);
    release ({ 54.0f, 323.0f });

    // Off the EQ page nothing reacts.
    click (editor->eqPageButton);
    ASSERT_FALSE (editor->showEqPage);
    press (node (1));
    EXPECT_EQ (editor->draggedEqBand, -1);
    EXPECT_EQ (editor->selectedEqBand, 0);
    release (node (1));
    click (editor->eqPageButton);

    // With every band removed the selection stays on the last removed band, is
    // inactive, and the mouse finds nothing.
    for (int i = 0; i < 3; ++i)
        click (editor->removeEqBandButton);

    // All eight bands are inactive after the three removals.
    for (int b = 0; b < 8; ++b)
        ASSERT_LT (value (b, Band::active), 0.5f);

    const int selected = editor->selectedEqBand;
    GestureLog log (processor);

    // The last point is where band index 1's upper handle would be, so handles of inactive bands
    // are ignored too.
    for (const auto& p : { node (0), node (1), node (2), node (1) + juce::Point<float> (0.0f, -23.0f) })
    {
        press (p);
        EXPECT_EQ (editor->draggedEqBand, -1);
        EXPECT_EQ (editor->rangeDragBand, -1);
        dragTo (p + juce::Point<float> (40.0f, -40.0f));
        release (p);
    }

    EXPECT_EQ (editor->selectedEqBand, selected);
    EXPECT_EQ (log.totalBegins(), 0);
    // The drags above left band index 1 at its 1000 Hz.
    EXPECT_NEAR (value (1, Band::frequency), 1000.0f, 0.5f);
}

TEST_F (EqMouse, NodeDragMovesFrequencyAndGainInOneGesture)
{
    GestureLog log (processor);
    // The frequency and gain parameters of band index 1, checked for one gesture each.
    auto* frequency = bandParameter (processor, 1, Band::frequency);
    auto* gain = bandParameter (processor, 1, Band::gain);

    press (node (1));
    EXPECT_EQ (editor->selectedEqBand, 1);
    EXPECT_EQ (log.begins (frequency), 1);
    EXPECT_EQ (log.begins (gain), 1);

    dragTo ({ geo.xForFrequency (2000.0f), geo.yForGain (6.0f) });
    // The frequency tolerance is wider because the drag goes through pixel positions on a log
    // axis.
    EXPECT_NEAR (value (1, Band::frequency), 2000.0f, 2.0f);
    EXPECT_NEAR (value (1, Band::gain), 6.0f, 0.01f);

    // The node and the footer follow.
    EXPECT_NEAR (node (1).x, geo.xForFrequency (2000.0f), 0.1f);
    // The footer sliders follow the parameters only after the message loop has run.
    pump();
    EXPECT_NEAR (editor->eqBandSliders[0].getValue(), value (1, Band::frequency), 0.01);
    EXPECT_NEAR (editor->eqBandSliders[1].getValue(), 6.0, 0.01);

    // Frequencies show as whole hertz, gains with one decimal.
    EXPECT_EQ (editor->eqBandSliders[0].getTextFromValue (2649.74), "2650");
    EXPECT_EQ (editor->eqBandSliders[1].getTextFromValue (editor->eqBandSliders[1].getValue()), "6.0");

    // Past the edges: 30 Hz (just above), 19 kHz (the parameter's top), +18 / -18 dB.
    dragTo ({ 10.0f, 100.0f });
    // (10, 100) is left of and above the graph, so frequency clamps to the 30 Hz bottom and gain
    // to +18 dB.
    EXPECT_NEAR (value (1, Band::frequency), 30.0f, 0.001f);
    EXPECT_FLOAT_EQ (value (1, Band::gain), 18.0f);

    dragTo ({ 740.0f, 600.0f });
    // The right edge of the graph is 20 kHz, but the frequency parameter tops out at 19 kHz.
    EXPECT_FLOAT_EQ (value (1, Band::frequency), 19000.0f);
    EXPECT_FLOAT_EQ (value (1, Band::gain), -18.0f);

    EXPECT_EQ (log.totalBegins(), 2) << "no new gesture while dragging";
    release ({ 740.0f, 600.0f });
    EXPECT_EQ (log.ends (frequency), 1);
    EXPECT_EQ (log.ends (gain), 1);
    EXPECT_EQ (log.totalEnds(), 2);
}

TEST_F (EqMouse, ClosingTheWindowMidDragEndsTheGestures)
{
    GestureLog log (processor);
    auto* frequency = bandParameter (processor, 2, Band::frequency);
    auto* gain = bandParameter (processor, 2, Band::gain);

    // Leaves two gestures open for the editor's destruction to close.
    press (node (2));
    dragTo ({ geo.xForFrequency (3000.0f), geo.yForGain (3.0f) });
    ASSERT_EQ (log.totalBegins(), 2);
    ASSERT_EQ (log.totalEnds(), 0);

    // Destroying the editor mid-drag must end both open gestures.
    editor.reset();
    EXPECT_EQ (log.ends (frequency), 1);
    EXPECT_EQ (log.ends (gain), 1);
    EXPECT_EQ (log.totalEnds(), 2);
}

TEST_F (EqMouse, GainlessBandsMoveOnlyInFrequency)
{
    // Type 1 is the high pass of the first test; types 1, 2 and 5 all keep their node on the 0 dB
    // line whatever their gain.
    for (const int type : { 1, 2, 5 })
    {
        setBand (processor, 1, Band::type, (float) type);
        setBand (processor, 1, Band::gain, 4.0f);
        setBand (processor, 1, Band::frequency, 1000.0f);
        ASSERT_FLOAT_EQ (node (1).y, 323.0f);

        // 23 px above the node there is no handle: the press grabs the node itself.
        press (node (1) + juce::Point<float> (0.0f, -23.0f));
        // With no handles, a press 23 px above is still within reach of the node itself.
        EXPECT_EQ (editor->draggedEqBand, 1) << type;
        EXPECT_EQ (editor->rangeDragBand, -1) << type;

        dragTo ({ geo.xForFrequency (500.0f), 250.0f });
        release ({ geo.xForFrequency (500.0f), 250.0f });

        EXPECT_NEAR (value (1, Band::frequency), 500.0f, 1.0f) << type;
        // The drag ended 73 px above the 0 dB line, yet gain keeps the 4 dB set before.
        EXPECT_FLOAT_EQ (value (1, Band::gain), 4.0f) << type;
        EXPECT_FLOAT_EQ (node (1).y, 323.0f) << type;
    }
}

TEST_F (EqMouse, RangeDragsSnapAndStayOnTheirSide)
{
    GestureLog log (processor);
    auto* range = bandParameter (processor, 1, Band::range);
    // With a negative range the upper handle sits at the plain 23 px offset and the lower handle
    // moves further down.
    setBand (processor, 1, Band::range, -6.0f);
    const auto n = node (1);

    // Upper handle (23 px above, the range is negative) starts from 0, 4 px per dB up.
    press (n + juce::Point<float> (0.0f, -23.0f));
    ASSERT_EQ (editor->rangeDragBand, 1);
    ASSERT_TRUE (editor->rangeDragUp);
    // The upper handle starts from 0 dB, not from the current -6.
    EXPECT_EQ (editor->rangeDragStartValue, 0.0f);
    EXPECT_EQ (log.begins (range), 1);

    // The lambda reads down when called, so after the second press it measures from that press
    // point; the 3 px sideways move has no effect.
    const auto at = [this] (float dy) { return down + juce::Point<float> (3.0f, dy); };

    dragTo (at (-20.0f));
    // 20 px up at 4 px per dB gives +5 dB.
    EXPECT_NEAR (value (1, Band::range), 5.0f, 0.01f);
    dragTo (at (-200.0f));
    // 200 px would be 50 dB; the range clamps at +12.
    EXPECT_FLOAT_EQ (value (1, Band::range), 12.0f);
    dragTo (at (40.0f));
    EXPECT_EQ (value (1, Band::range), 0.0f) << "upper handle never goes negative";
    dragTo (at (-0.5f));
    EXPECT_EQ (value (1, Band::range), 0.0f) << "0.125 dB snaps to exactly 0";
    dragTo (at (-1.0f));
    EXPECT_NEAR (value (1, Band::range), 0.25f, 0.001f);
    release (at (-1.0f));
    EXPECT_EQ (log.ends (range), 1);
    EXPECT_EQ (log.totalBegins(), 1);

    // Lower handle of a -6 dB range sits 23 + 10.8 px below and starts from -6.
    setBand (processor, 1, Band::range, -6.0f);
    // 33.8 px below the node is the 23 px offset plus 1.8 px per dB of the -6 dB range.
    press (n + juce::Point<float> (0.0f, 33.8f));
    ASSERT_EQ (editor->rangeDragBand, 1);
    ASSERT_FALSE (editor->rangeDragUp);
    EXPECT_FLOAT_EQ (editor->rangeDragStartValue, -6.0f);

    dragTo (at (-23.0f));
    // 23 px up is 5.75 dB above the start of -6, giving -0.25.
    EXPECT_NEAR (value (1, Band::range), -0.25f, 0.001f);
    dragTo (at (-23.5f));
    EXPECT_EQ (value (1, Band::range), 0.0f) << "-0.125 dB snaps to 0";
    dragTo (at (-100.0f));
    EXPECT_EQ (value (1, Band::range), 0.0f) << "lower handle never goes positive";
    dragTo (at (200.0f));
    // 200 px down would be -56 dB; the range clamps at -12.
    EXPECT_FLOAT_EQ (value (1, Band::range), -12.0f);
    release (at (200.0f));

    EXPECT_EQ (log.begins (range), 2);
    EXPECT_EQ (log.ends (range), 2);
    // Both range drags opened one gesture each on the range parameter and none on anything else.
    EXPECT_EQ (log.totalBegins(), 2) << "a range drag touches nothing else";
}

TEST_F (EqMouse, AddAndRemoveBandsKeepWorking)
{
    // Removing band 3 of bands 1..3 selects band 1; adding brings it back as it was.
    setBand (processor, 2, Band::gain, 5.0f);
    // Band index 2 is the last of the three default active bands.
    editor->selectEqBand (2);
    click (editor->removeEqBandButton);
    EXPECT_LT (value (2, Band::active), 0.5f);
    EXPECT_EQ (editor->selectedEqBand, 0);

    click (editor->addEqBandButton);
    EXPECT_GE (value (2, Band::active), 0.5f);
    EXPECT_EQ (editor->selectedEqBand, 2);
    // The reactivated band keeps the +5 dB it had before removal.
    EXPECT_FLOAT_EQ (value (2, Band::gain), 5.0f);

    // A newly added band can be grabbed at once.
    click (editor->addEqBandButton);
    EXPECT_EQ (editor->selectedEqBand, 3);
    editor->selectEqBand (0);
    // The press selects the band it grabs, moving the selection from 0 to 3.
    press (node (3));
    EXPECT_EQ (editor->draggedEqBand, 3);
    EXPECT_EQ (editor->selectedEqBand, 3);
    release (node (3));
}

//==============================================================================
namespace
{
/** The display's level for point l, computed the slow way in double precision: direct
    DFT magnitudes of the Hann-windowed block, three-bin smoothing, linear interpolation. */
double referenceLevel (const std::vector<double>& windowed, int l, double sampleRate)
{
    // Magnitudes are cached per bin because the three-bin smoothing and the interpolation ask for
    // the same neighbours several times.
    const int n = (int) windowed.size();
    std::map<int, double> cache;
    const auto magnitude = [&] (int k)
    {
        if (const auto it = cache.find (k); it != cache.end())
            return it->second;

        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += windowed[(size_t) i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi *
                                                               (double) ((std::int64_t) k * i % n) / n);
        return cache[k] = std::abs (sum);
    };
    const auto smoothed = [&] (int k)
    { return 0.25 * magnitude (k - 1) + 0.5 * magnitude (k) + 0.25 * magnitude (k + 1); };

    // Display point l maps logarithmically from 30 Hz at point 0 to 20 kHz at point 383.
    const double frequency = std::exp ((double) l * 6.50229 / 383.0 + 3.4011974);
    // Rates below 44.1 kHz are mapped as 44.1 kHz; the clamp to 1..4093 keeps bins i - 1 through i
    // + 2 inside the 8192-point transform.
    const double bin = juce::jlimit (1.0, 4093.0, frequency * 8192.0 / std::max (sampleRate, 44100.0));
    const int i = (int) bin;
    const double t = bin - i;
    // Dividing by 2048 scales the magnitude so a full-scale sine under the 8192-point Hann window
    // (coherent gain 0.5) reads about 1, that is 0 dB.
    const double a = (smoothed (i) + (smoothed (i + 1) - smoothed (i)) * t) / 2048.0;
    // Zero or very small levels are floored at -100 dB.
    return a > 0.0 ? std::max (20.0 * std::log10 (a), -100.0) : -100.0;
}

struct SpectrumCase
{
    const char* name;
    double sampleRate;
    int displayPoint; // the sine sits at this point's frequency as the display maps it
    int samplesWritten;
};

class EqSpectrum : public slivver::testing::EditorFixture, public ::testing::WithParamInterface<SpectrumCase>
{
};
} // namespace

TEST_P (EqSpectrum, MatchesTheWindowedTransformAtEveryDisplayPoint)
{
    const auto c = GetParam();
    processor.setRateAndBufferSizeDetails (c.sampleRate, 512);

    // Below 44.1 kHz the bins are still mapped as at 44.1 kHz, so a sine shows higher up.
    const double shownHz = std::exp (c.displayPoint * 6.50229 / 383.0 + 3.4011974);
    // At 22.05 kHz the sine is half the shown frequency: its bins are read as if the rate were
    // 44.1 kHz, so it shows at twice its frequency.
    const double sineHz = shownHz * c.sampleRate / std::max (c.sampleRate, 44100.0);

    // A full-scale sine over noise (so every display point has a level to compare), written into the ring as
    // the engine would.
    auto& taps = processor.analysisTaps;
    // A fixed seed makes the noise, and so the compared levels, the same on every run.
    juce::Random random (7);
    std::vector<float> written ((size_t) c.samplesWritten);

    for (int i = 0; i < c.samplesWritten; ++i)
    {
        written[(size_t) i] =
            (float) std::sin (2.0 * juce::MathConstants<double>::pi * sineHz * i / c.sampleRate) +
            0.1f * (random.nextFloat() - 0.5f);
        // The ring holds 8192 samples, so later writes overwrite earlier ones; with 20000 samples
        // written the slots hold samples 11808 to 19999.
        taps.spectrumFifo[(size_t) (i % 8192)].store (written[(size_t) i]);
    }

    // The write count tells the editor where the newest sample lies in the ring.
    taps.spectrumWriteCount.store ((std::uint64_t) c.samplesWritten);

    // The newest 8192 samples, zeros where nothing was written yet.
    std::vector<double> windowed (8192, 0.0);
    for (int j = 0; j < 8192; ++j)
    {
        // With 3000 samples written, the first 5192 window positions have no sample and stay zero.
        const int index = c.samplesWritten - 8192 + j;
        // A symmetric Hann window over 8192 points, zero at both ends.
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * j / 8191.0);
        windowed[(size_t) j] = index >= 0 ? w * written[(size_t) index] : 0.0;
    }

    // Starting from -100 everywhere makes one update's result predictable from the reference
    // alone.
    std::fill (editor->spectrumDb.begin(), editor->spectrumDb.end(), -100.0f);
    editor->updateOutputSpectrum();

    // One update from -100 moves 72 % of the way up.
    int compared = 0;
    int loudest = 0;
    for (int l = 0; l < 384; l += 3)
    {
        const double level = referenceLevel (windowed, l, c.sampleRate);
        // For example a reference of -20 dB gives -100 + 80 * 0.72 = -42.4 after one update.
        const double expected = level > -100.0 ? -100.0 + (level + 100.0) * 0.72 : -100.0;

        // Only points clearly above the noise floor are compared; stepping by 3 visits 128 points
        // and at least 101 must qualify.
        if (level > -75.0)
        {
            EXPECT_NEAR (editor->spectrumDb[(size_t) l], expected, 0.05) << c.name << " point " << l;
            ++compared;
        }

        if (editor->spectrumDb[(size_t) l] > editor->spectrumDb[(size_t) loudest])
            loudest = l;
    }

    EXPECT_GT (compared, 100);

    // Settled, the sine reads near 0 dB at the display point of its frequency: the
    // window's spread over the three-bin smoothing costs 2.5 to 3.4 dB, depending on
    // where between two bins the sine falls.
    for (int i = 0; i < 40; ++i)
        editor->updateOutputSpectrum();

    int peak = 0;
    for (int l = 0; l < 384; ++l)
        if (editor->spectrumDb[(size_t) l] > editor->spectrumDb[(size_t) peak])
            peak = l;

    // For the 44.1 kHz case, point 206 maps to about 991 Hz.
    EXPECT_EQ (peak, c.displayPoint) << c.name;

    if (c.samplesWritten >= 8192)
    {
        EXPECT_NEAR (editor->spectrumDb[(size_t) peak], -3.0f, 0.8f) << c.name;
    }
    else
    {
        // With zeros in part of the window the sine's energy is smaller, so the peak stays below
        // -3 dB.
        EXPECT_LT (editor->spectrumDb[(size_t) peak], -3.0f) << c.name << ": a part-filled window reads low";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Rates, EqSpectrum,
    ::testing::Values (SpectrumCase{ "44k1", 44100.0, 206, 20000 },
                       SpectrumCase{ "96k", 96000.0, 342, 12000 },
                       SpectrumCase{ "22k05 maps as 44k1", 22050.0, 250, 9000 },
                       SpectrumCase{ "first 3000 samples", 48000.0, 280, 3000 }),
    [] (const auto& info)
    {
        juce::String name (info.param.name);
        // Test names may hold only letters, digits and underscores, so spaces are dropped: "22k05
        // maps as 44k1" becomes "22k05mapsas44k1".
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString();
    });

TEST_F (EqMouse, NinetySixKilohertzPutsTwentyKilohertzAtBin1706)
{
    // Point 383 is 20 kHz; at 96 kHz that is bin 20000 * 8192 / 96000 = 1706.67. A sine
    // exactly there shows at the last display point, not at the 44.1 kHz position.
    processor.setRateAndBufferSizeDetails (96000.0, 512);
    auto& taps = processor.analysisTaps;
    // That bin at 96 kHz is 20000 Hz.
    const double hz = 1706.67 * 96000.0 / 8192.0;

    for (int i = 0; i < 8192; ++i)
        taps.spectrumFifo[(size_t) i].store (
            (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 96000.0));

    // Exactly one full window written, from slot 0 onward.
    taps.spectrumWriteCount.store (8192);

    for (int i = 0; i < 30; ++i)
        editor->updateOutputSpectrum();

    EXPECT_GT (editor->spectrumDb[383], -5.0f);
    // At 96 kHz point 340 (about 9.6 kHz) reads near bin 823, far from the sine's bin.
    EXPECT_LT (editor->spectrumDb[340], -40.0f);
}

TEST_F (EqMouse, BrokenSamplesNeverLeaveTheSpectrumNonFinite)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    auto& taps = processor.analysisTaps;

    for (int i = 0; i < 8192; ++i)
        taps.spectrumFifo[(size_t) i].store (std::sin ((float) i * 0.1f));

    // One infinite and one NaN sample land inside the window of the first update.
    taps.spectrumFifo[100].store (std::numeric_limits<float>::infinity());
    taps.spectrumFifo[200].store (std::numeric_limits<float>::quiet_NaN());
    taps.spectrumWriteCount.store (8192);
    editor->updateOutputSpectrum();

    // Clean audio again: the display recovers.
    for (int i = 0; i < 8192; ++i)
        taps.spectrumFifo[(size_t) i].store (std::sin ((float) i * 0.1f));

    for (int i = 0; i < 30; ++i)
        editor->updateOutputSpectrum();

    float loudest = -100.0f;
    for (const float level : editor->spectrumDb)
    {
        ASSERT_TRUE (std::isfinite (level));
        loudest = std::max (loudest, level);
    }

    // The sine, at 0.1 radians per sample, must read loud again once the display has recovered.
    EXPECT_GT (loudest, -6.0f);
}
