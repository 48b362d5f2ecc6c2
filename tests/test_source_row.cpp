/*
 * Checks the pure strip arithmetic of the sourcerow helpers with tables of worked numbers, then
 * drives a real SourceRowComponent. RowFixture fills a processor with three records and builds a
 * folded row with makeRow, whose removal callback only records indexes. The tests call mouse
 * handlers and button callbacks directly and read the row's members and the processor's source
 * records. pump() is called where an effect is expected only after queued work runs, such as
 * removal, paste and attachment updates. GestureCounter counts a parameter's gesture begins, ends
 * and changes. copiedSourceState is one clipboard shared by every row and editor, so tests that
 * use it set it first.
 */
#include <gtest/gtest.h>

#include "support/EditorFixture.h"
#include "support/SourceRowFixtures.h"

#include "engine/SlivverAudioProcessor.h"
#include "ui/Palette.h"
#include "ui/SourceRowComponent.h"
#include "ui/SourceRowGeometry.h"

#include <memory>

// A source row's behaviour: what update() shows, the tempo box, zoom and pan, marker
// drags with beat snapping and host gestures, copy and paste, folding, and how host
// automation reaches the row. The strip arithmetic is checked as tables first.

namespace
{
using namespace slivver::testing;
using Control = SlivverAudioProcessor::SourceControl;

//==============================================================================
struct SnapCase
{
    // Printed with a failing case.
    const char* name;
    // position and onset are fractions of the source (0 to 1). tempo is in BPM and seconds is the
    // source's length.
    double position, onset, tempo, seconds;
    int zoomFactor;
    double expected;
};

TEST (SourceRowGeometry, SnapsToTheBeatGridOfTheSource)
{
    // Worked example: an eighth note at 120 BPM is 0.25 s, or 0.0625 of 4 s. (0.33 - 0.1) / 0.0625
    // = 3.68 rounds to 4, giving 0.35. At 2x the step is 0.03125 and 7.36 rounds to 7. At 32x it
    // is 0.0078125 and 29.44 rounds to 29.
    const SnapCase cases[] = {
        // An eighth note of a 4 s source at 120 BPM is 1/16 of it: 0.33 lands on 0.35.
        { "eighth note at 1x", 0.33, 0.1, 120.0, 4.0, 1, 0.35 },
        { "sixteenth at 2x", 0.33, 0.1, 120.0, 4.0, 2, 0.1 + 7 * 0.03125 },
        { "sixty-fourth from 8x on", 0.33, 0.1, 120.0, 4.0, 32, 0.1 + 29 * 0.0078125 },
        { "grid anchored on the onset, left of it", 0.0, 0.1, 120.0, 4.0, 1, 0.1 - 2 * 0.0625 },
        { "a half step rounds away from zero", 0.1 + 1.5 * 0.0625, 0.1, 120.0, 4.0, 1, 0.1 + 2 * 0.0625 },
        { "a negative half step rounds away from zero", 0.1 - 1.5 * 0.0625, 0.1, 120.0, 4.0, 1,
          0.1 - 2 * 0.0625 },
        { "no tempo: no snapping", 0.33, 0.1, 0.0, 4.0, 1, 0.33 },
        { "no length: no snapping", 0.33, 0.1, 120.0, 0.0, 1, 0.33 },
    };

    for (const auto& c : cases)
    {
        // The step is a fraction of the source. With no tempo or no length the position comes back
        // unchanged.
        const double step = sourcerow::gridStep (c.zoomFactor, c.tempo, c.seconds);
        // The steps are exact binary fractions, so a very tight tolerance holds.
        EXPECT_NEAR (sourcerow::snapToGrid (c.position, c.onset, step), c.expected, 1.0e-12) << c.name;
    }
}

TEST (SourceRowGeometry, ZoomPanAndMarkerArithmetic)
{
    struct ZoomCase
    {
        double anchor;
        int factor;
        double expectedStart;
    };

    // The view is 1/factor wide, centred on the anchor and clamped to [0, 1 - 1/factor]. So 0.99
    // at 2x gives 0.74, which clamps to 0.5, and 0.5 at 4x gives 0.5 - 0.125.
    const ZoomCase zooms[] = {
        { 0.5, 2, 0.25 },
        { 0.5, 4, 0.375 },
        { 0.0, 8, 0.0 },
        { 0.99, 2, 0.5 },
        { 0.99, 32, 1.0 - 1.0 / 32.0 },
    };

    for (const auto& z : zooms)
        EXPECT_DOUBLE_EQ (sourcerow::viewStartAround (z.anchor, z.factor), z.expectedStart)
            << z.anchor << " at " << z.factor << "x";

    // Dragging right shows earlier audio; the view never leaves the source.
    EXPECT_DOUBLE_EQ (sourcerow::pannedViewStart (0.25, 100.0, 400, 2), 0.125);
    // 100 pixels of a 400-pixel strip at 2x move the view by 100 / 400 / 2 = 0.125.
    EXPECT_DOUBLE_EQ (sourcerow::pannedViewStart (0.25, -100.0, 400, 2), 0.375);
    // Moves too large clamp to 0 and to 1 - 1/2.
    EXPECT_DOUBLE_EQ (sourcerow::pannedViewStart (0.25, 1000.0, 400, 2), 0.0);
    EXPECT_DOUBLE_EQ (sourcerow::pannedViewStart (0.25, -1000.0, 400, 2), 0.5);

    // Position and x are inverse maps at every zoom.
    const sourcerow::View view{ 0.375, 8 };
    // The strip begins at x 42, so a position maps to 42 + (position - viewStart) * factor *
    // width.
    EXPECT_DOUBLE_EQ (sourcerow::xToPosition (sourcerow::positionToX (0.4, view, 584), view, 584), 0.4);
    EXPECT_DOUBLE_EQ (sourcerow::positionToX (0.375, view, 584), 42.0);

    // The strip is never narrower than one pixel.
    EXPECT_EQ (sourcerow::waveformWidth (50), 1);
    // 82 pixels go to the margins: 84 - 82 = 2, and anything at or below 83 gives the floor of 1.
    EXPECT_EQ (sourcerow::waveformWidth (83), 1);
    EXPECT_EQ (sourcerow::waveformWidth (84), 2);
    EXPECT_EQ (sourcerow::waveformWidth (666), 584);

    // The start stays in [0, stop - 0.0001] and the stop in [start + 0.0001, 1].
    EXPECT_DOUBLE_EQ (sourcerow::constrainStart (0.9, 0.5), 0.4999);
    EXPECT_DOUBLE_EQ (sourcerow::constrainStart (-0.2, 0.5), 0.0);
    EXPECT_DOUBLE_EQ (sourcerow::constrainStop (0.0, 0.1), 0.1001);
    EXPECT_DOUBLE_EQ (sourcerow::constrainStop (1.3, 0.1), 1.0);

    // Markers on top of each other: the start marker wins, so they can be pulled apart.
    EXPECT_EQ (sourcerow::markerUnderMouse (200.0, 200.0, 200.0), sourcerow::Grab::start);
    // A press left of both markers takes the stop marker.
    EXPECT_EQ (sourcerow::markerUnderMouse (190.0, 200.0, 200.0), sourcerow::Grab::stop);
    // 20 pixels from the start marker's grab point at 106 is out of reach.
    EXPECT_EQ (sourcerow::markerUnderMouse (106.0 + 20.0, 100.0, 620.0), sourcerow::Grab::none);
}

//==============================================================================
/** A processor with three sources in slots 0, 1 and 6, and a row for one of them. */
struct RowFixture : ::testing::Test
{
    // The third record has slot 6 and no tempo, so its index (2) and its slot differ. The name
    // label counts by index and the parameter names count by slot.
    RowFixture()
    {
        addSourceRecord (processor, makeSourceRecord (0, "/fixtures/kick.wav"));
        addSourceRecord (processor, makeSourceRecord (1, "/fixtures/snare.wav"));

        auto third = makeSourceRecord (2, "/fixtures/groove.wav");
        third.parameterSlot = 6;
        third.bpm = 0.0;
        addSourceRecord (processor, third);
    }

    // At the default width of 666 the strip is 584 pixels wide.
    std::unique_ptr<SourceRowComponent> makeRow (int index, int width = 666)
    {
        auto row = std::make_unique<SourceRowComponent> (processor);
        row->setSize (width, sourcerow::foldedHeight);
        row->update (index, processor.getSource (index), [this] (int i) { removed.push_back (i); });
        return row;
    }

    // Unchecked access to a slot's parameter.
    juce::RangedAudioParameter& parameter (int slot, Control control)
    {
        return *processor.sourceParameters[slot][(int) control];
    }

    SlivverAudioProcessor processor;
    std::vector<int> removed;
};

TEST_F (RowFixture, UpdateShowsTheSourceAndNamesItsControlsAfterTheSlot)
{
    auto row = makeRow (2);

    // The index plus one, three spaces, then the file name.
    EXPECT_EQ (row->nameLabel.getText(), "3   groove.wav");
    EXPECT_EQ (row->nameLabel.getTooltip(), "/fixtures/groove.wav");
    // The slot plus one, in two digits.
    EXPECT_EQ (row->enableButton.getTooltip(), "Source 07 - Enabled");
    // The palette entry is number 2, not the slot number 6.
    EXPECT_EQ (row->colour, Palette::sourceColours[2]);
    EXPECT_EQ (row->enableButton.colour, Palette::sourceColours[2]);
    EXPECT_EQ (row->expandButton.findColour (juce::TextButton::buttonColourId),
               Palette::sourceColours[2].withAlpha ((juce::uint8) 0xb8));
    EXPECT_EQ (row->removeButton.findColour (juce::TextButton::buttonColourId),
               Palette::sourceColours[2].withAlpha ((juce::uint8) 0xe6));
    EXPECT_EQ (row->removeButton.getButtonText(), "");
    EXPECT_EQ (row->expandButton.getButtonText(), "+");

    // In the order sliders() returns them.
    const char* names[] = { "Reverse", "Gate", "Probability", "Gain", "Pitch Range", "Stretch", "Repeat" };
    const auto sliders = row->sliders();

    for (size_t k = 0; k < sliders.size(); ++k)
    {
        EXPECT_EQ (sliders[k]->getName(), "Source 07 - " + juce::String (names[k]));
        EXPECT_FALSE (sliders[k]->isVisible()) << names[k] << " is hidden while folded";
    }

    EXPECT_EQ (row->pitchSlider.getTooltip(),
               "Source 07 - Pitch Range: random semitone range above and below the original");
    EXPECT_EQ (row->stretchSlider.getTooltip(),
               "Source 07 - Stretch: chance of a half-speed or double-speed chop");
    EXPECT_EQ (row->gateSlider.getTooltip(), "Source 07 - Gate");

    // The sliders drive slot 6's parameters and show their units.
    row->gainSlider.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.getSource (2).gainDb, -6.0, 1.0e-4);
    EXPECT_EQ (row->gainSlider.getTextFromValue (-6.0), "-6.0 dB");
    EXPECT_EQ (row->gateSlider.getTextFromValue (50.0), "50%");
    EXPECT_EQ (row->pitchSlider.getTextFromValue (5.0), "5 ST");
    EXPECT_EQ (row->gateSlider.getTextBoxWidth(), 62);
    EXPECT_EQ (row->gainSlider.getTextBoxWidth(), 74);
    EXPECT_EQ (row->pitchSlider.getTextBoxWidth(), 70);
    // The reverse thumb is a brightened, opaque form of a fixed colour.
    EXPECT_EQ (row->reverseSlider.findColour (juce::Slider::thumbColourId),
               juce::Colour (0xffe664aa).brighter (0.3f).withAlpha ((juce::uint8) 0xff));

    // The enable switch drives the slot's "enabled" parameter.
    row->enableButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.getSource (2).enabled);
    EXPECT_FALSE (row->enabled);
}

TEST_F (RowFixture, TempoBoxShowsCommitsAndClearsTheTempo)
{
    auto withTempo = makeRow (0);
    // Two decimals, white text and the normal outline.
    EXPECT_EQ (withTempo->bpmEditor.getText(), "120.00");
    EXPECT_EQ (withTempo->bpmEditor.findColour (juce::TextEditor::textColourId), Palette::white);
    EXPECT_EQ (withTempo->bpmEditor.findColour (juce::TextEditor::outlineColourId), Palette::textBoxOutline);
    EXPECT_EQ (withTempo->bpmEditor.getTooltip(),
               "Source 1: source BPM. Click to edit; clear the value if unknown.");

    auto without = makeRow (2);
    // Without a tempo the box shows a prompt in muted text with its own outline.
    EXPECT_EQ (without->bpmEditor.getText(), "BPM ?");
    EXPECT_EQ (without->bpmEditor.findColour (juce::TextEditor::textColourId), Palette::textMuted);
    EXPECT_EQ (without->bpmEditor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff745f45));
    EXPECT_EQ (
        without->bpmEditor.getTooltip(),
        "Source 3: BPM not detected. Click to enter the source tempo. The grid follows the host tempo; "
        "Sync To Host needs a source BPM.");

    // A typed tempo goes through the slot's parameter.
    without->bpmEditor.setText ("128.5", juce::dontSendNotification);
    without->bpmEditor.onReturnKey();
    EXPECT_NEAR (processor.getSource (2).bpm, 128.5, 1.0e-9);
    // After the row re-reads its parameters, the box shows two decimals and the normal outline.
    without->refreshParameterDisplay();
    EXPECT_EQ (without->bpmEditor.getText(), "128.50");
    EXPECT_EQ (without->bpmEditor.findColour (juce::TextEditor::outlineColourId), Palette::textBoxOutline);

    // An emptied box clears the tempo; so does text that is not a number.
    without->bpmEditor.setText ("", juce::dontSendNotification);
    without->bpmEditor.onFocusLost();
    EXPECT_EQ (processor.getSource (2).bpm, 0.0);
    EXPECT_EQ (without->bpmEditor.getText(), "BPM ?");

    // Text that does not parse as a number also clears the tempo.
    withTempo->bpmEditor.setText ("..", juce::dontSendNotification);
    withTempo->bpmEditor.onReturnKey();
    EXPECT_EQ (processor.getSource (0).bpm, 0.0);
}

TEST_F (RowFixture, FocusPassingThroughTheTempoBoxChangesNothing)
{
    auto row = makeRow (0);
    GestureCounter bpmParameter (parameter (0, Control::bpm));
    processor.syncTargetBpm.store (98.0);

    // With the text unchanged, neither focus loss nor Return sends a parameter change. A tempo
    // change could otherwise reset syncTargetBpm, as a new load does.
    row->bpmEditor.onFocusLost();
    row->bpmEditor.onReturnKey();

    EXPECT_EQ (bpmParameter.changes, 0);
    EXPECT_EQ (processor.syncTargetBpm.load(), 98.0) << "a synced set-up must survive a click into the box";
}

TEST_F (RowFixture, ZoomStepsAroundTheAnchorAndSurvivesUpdatesOfTheSameFile)
{
    auto row = makeRow (0);
    EXPECT_EQ (row->zoomLabel.getText(), "1x");
    // 0.1 is the fixture record's start.
    EXPECT_DOUBLE_EQ (row->zoomAnchor, 0.1) << "a new file anchors the zoom on its start";

    row->zoomAnchor = 0.99;
    // 1, 2, 4, 8, 16 and 32: five steps reach the limit.
    for (int i = 0; i < 5; ++i)
        row->changeZoom (+1);

    EXPECT_EQ (row->zoomLabel.getText(), "32x");
    EXPECT_EQ (row->zoomFactor, 32);
    EXPECT_DOUBLE_EQ (row->viewStart, 1.0 - 1.0 / 32.0);

    row->changeZoom (+1);
    // zoomStep is capped at 5, so a further step in leaves 32x.
    EXPECT_EQ (row->zoomStep, 5);
    EXPECT_EQ (row->zoomLabel.getText(), "32x");

    row->zoomOutButton.onClick();
    EXPECT_EQ (row->zoomLabel.getText(), "16x");

    // The same file with a new start keeps zoom and view.
    auto data = processor.getSource (0);
    // Same path, new start: the row keeps its zoom and view.
    data.start = 0.3;
    const double viewBefore = row->viewStart;
    row->update (0, data, {});
    EXPECT_EQ (row->zoomFactor, 16);
    EXPECT_DOUBLE_EQ (row->viewStart, viewBefore);

    // A new file starts over, anchored on its start.
    data.path = "/fixtures/other.wav";
    data.start = 0.6;
    row->update (0, data, {});
    EXPECT_EQ (row->zoomLabel.getText(), "1x");
    EXPECT_EQ (row->zoomFactor, 1);
    EXPECT_DOUBLE_EQ (row->viewStart, 0.0);
    row->changeZoom (+1);
    EXPECT_DOUBLE_EQ (row->viewStart, 0.35);
}

TEST_F (RowFixture, MarkerDragsSnapUnlessAltIsHeldAndAreOneHostGesture)
{
    // No source tempo: the grid follows the host's 120 BPM. 4 s, onset 0.1: steps of 1/16.
    processor.setSourceParameterValue (0, Control::bpm, 0.0);
    processor.hostBpm.store (120.0);
    auto row = makeRow (0);
    const int width = sourcerow::waveformWidth (row->getWidth());
    // Maps a position to x at 1x zoom.
    const auto xAt = [width] (double p) { return (float) (42.0 + p * width); };

    GestureCounter startParameter (parameter (0, Control::start));

    // The start marker's grab point lies 6 pixels right of its line.
    const float grabX = xAt (0.1) + 6.0f;
    // The press opens one host gesture on the start parameter.
    row->mouseDown (mouseAt (*row, grabX, 50.0f));
    EXPECT_EQ (startParameter.begins, 1);
    EXPECT_EQ (startParameter.ends, 0);
    EXPECT_TRUE (row->draggingStart);

    // 0.33 snaps to 0.35, and the zoom anchor follows the dragged marker.
    row->mouseDrag (mouseAt (*row, xAt (0.33), 50.0f, {}, { grabX, 50.0f }));
    EXPECT_NEAR (row->start, 0.35, 1.0e-12);
    EXPECT_NEAR (processor.getSource (0).start, 0.35, 1.0e-6);
    EXPECT_NEAR (row->zoomAnchor, 0.35, 1.0e-12);

    // Alt turns snapping off. The looser tolerance on the processor side allows for parameter
    // quantisation.
    row->mouseDrag (mouseAt (*row, xAt (0.33), 50.0f, juce::ModifierKeys::altModifier, { grabX, 50.0f }));
    EXPECT_NEAR (row->start, 0.33, 1.0e-6);
    EXPECT_NEAR (processor.getSource (0).start, 0.33, 1.0e-4);

    // One begin and one end cover the whole drag, and the drag target is released.
    row->mouseUp (mouseAt (*row, xAt (0.33), 50.0f));
    EXPECT_EQ (startParameter.begins, 1);
    EXPECT_EQ (startParameter.ends, 1);
    EXPECT_EQ (row->dragParameter, nullptr);

    // The start marker stops short of the stop marker ...
    processor.setSourceParameterValue (0, Control::stop, 0.5);
    row->refreshParameterDisplay();
    EXPECT_DOUBLE_EQ (row->stop, processor.getSource (0).stop);
    // Dragged past the stop marker at 0.5, the start ends at 0.4999.
    row->mouseDown (mouseAt (*row, xAt (row->start) + 6.0f, 30.0f));
    row->mouseDrag (mouseAt (*row, xAt (0.9), 30.0f, juce::ModifierKeys::altModifier));
    row->mouseUp (mouseAt (*row, xAt (0.9), 30.0f));
    EXPECT_NEAR (row->start, row->stop - 0.0001, 1.0e-9);

    // ... and the stop marker short of the start marker.
    processor.setSourceParameterValue (0, Control::start, 0.1);
    processor.setSourceParameterValue (0, Control::stop, 1.0);
    row->refreshParameterDisplay();
    GestureCounter stopParameter (parameter (0, Control::stop));
    // The stop marker's grab point lies 6 pixels left of its line.
    row->mouseDown (mouseAt (*row, xAt (1.0) - 6.0f, 78.0f)); // in the grab band under the strip
    EXPECT_FALSE (row->draggingStart);
    // x 42 is position 0, which constrains to 0.1 + 0.0001 = 0.1001.
    row->mouseDrag (mouseAt (*row, 42.0f, 78.0f));
    row->mouseUp (mouseAt (*row, 42.0f, 78.0f));
    EXPECT_NEAR (row->stop, row->start + 0.0001, 1.0e-12);
    EXPECT_NEAR (row->stop, 0.1001, 1.0e-6);
    EXPECT_NEAR (processor.getSource (0).stop, 0.1001, 1.0e-6);
    EXPECT_EQ (stopParameter.begins, 1);
    EXPECT_EQ (stopParameter.ends, 1);

    // Outside the grab band nothing happens.
    row->mouseDown (mouseAt (*row, xAt (0.1) + 6.0f, 90.0f));
    EXPECT_EQ (row->dragParameter, nullptr);
}

TEST_F (RowFixture, APressAwayFromTheMarkersPansOnlyWhenZoomedIn)
{
    auto row = makeRow (0);
    GestureCounter startParameter (parameter (0, Control::start));
    const int width = sourcerow::waveformWidth (row->getWidth());

    // 20 pixels right of the start marker's grab point, far from the stop marker.
    const float x = (float) (42.0 + 0.1 * width + 6.0 + 20.0);
    row->mouseDown (mouseAt (*row, x, 50.0f));
    EXPECT_FALSE (row->panning);
    EXPECT_EQ (startParameter.begins, 0);
    row->mouseUp (mouseAt (*row, x, 50.0f));

    row->zoomAnchor = 0.5;
    row->changeZoom (+1);
    ASSERT_DOUBLE_EQ (row->viewStart, 0.25);

    row->mouseDown (mouseAt (*row, 300.0f, 50.0f));
    EXPECT_TRUE (row->panning);
    row->mouseDrag (mouseAt (*row, 400.0f, 50.0f, {}, { 300.0f, 50.0f }));
    // 100 pixels over 584 at 2x move the view by 100 / 584 / 2.
    EXPECT_DOUBLE_EQ (row->viewStart, 0.25 - 100.0 / width / 2.0) << "dragging right shows earlier audio";
    row->mouseUp (mouseAt (*row, 400.0f, 50.0f));
    EXPECT_FALSE (row->panning);
    EXPECT_EQ (startParameter.begins, 0);

    // Hovering the strip moves the zoom anchor; hovering elsewhere does not.
    row->mouseMove (mouseAt (*row, 42.0f, 40.0f));
    EXPECT_DOUBLE_EQ (row->zoomAnchor, row->viewStart);
    row->mouseMove (mouseAt (*row, 300.0f, 10.0f));
    EXPECT_DOUBLE_EQ (row->zoomAnchor, row->viewStart);
}

TEST_F (RowFixture, AnEmptyRowIgnoresEveryAction)
{
    SourceRowComponent row (processor);
    row.setSize (666, 100);
    // A valid clipboard, so only the missing source can stop a paste.
    copiedSourceState.valid = true;

    row.mouseDown (mouseAt (row, 106.0f, 50.0f));
    row.copyButton.onClick();
    row.pasteButton.onClick();
    row.bpmEditor.setText ("99", juce::dontSendNotification);
    // Each callback is called only if the row has set it.
    row.bpmEditor.onReturnKey ? row.bpmEditor.onReturnKey() : void();
    row.removeButton.onClick ? row.removeButton.onClick() : void();
    // Runs any queued work, so a posted removal or paste would show.
    pump();

    EXPECT_EQ (row.dragParameter, nullptr);
    for (int i = 0; i < processor.getNumSources(); ++i)
        EXPECT_NE (processor.getSource (i).bpm, 99.0);
    EXPECT_TRUE (removed.empty());
}

TEST_F (RowFixture, ASourceWithoutASlotIsShownButNotBound)
{
    auto orphan = makeSourceRecord (3, "/fixtures/orphan.wav");
    orphan.parameterSlot = -1;
    addSourceRecord (processor, orphan);
    auto row = makeRow (3);

    EXPECT_EQ (row->nameLabel.getText(), "4   orphan.wav");
    EXPECT_EQ (row->boundSlot, -1);
    // With no slot, no attachment is made.
    EXPECT_EQ (row->enableAttachment, nullptr);
    for (auto& attachment : row->sliderAttachments)
        EXPECT_EQ (attachment, nullptr);

    // A marker press finds no parameter to drag, and the record keeps its region.
    const int width = sourcerow::waveformWidth (row->getWidth());
    // A press on the start grab point finds no parameter, and the region stays at 0.1.
    row->mouseDown (mouseAt (*row, (float) (42.0 + 0.1 * width + 6.0), 50.0f));
    EXPECT_EQ (row->dragParameter, nullptr);
    row->mouseDrag (mouseAt (*row, 300.0f, 50.0f));
    row->mouseUp (mouseAt (*row, 300.0f, 50.0f));
    EXPECT_DOUBLE_EQ (processor.getSource (3).start, 0.1);
}

TEST_F (RowFixture, RemovalIsPostedOnceAndNeverRunsInsideTheClick)
{
    auto row = makeRow (1);
    row->removeButton.onClick();
    EXPECT_TRUE (removed.empty()) << "the callback destroys the row, so it must not run inside its click";

    // Both clicks come before anything queued has run. Only one removal arrives, with index 1.
    row->removeButton.onClick(); // a second click before the first was handled
    pump();
    ASSERT_EQ (removed.size(), 1u);
    EXPECT_EQ (removed[0], 1);
}

TEST_F (RowFixture, FoldingShowsTheControlsPanelAndTellsTheEditor)
{
    auto row = makeRow (0);
    int sizeChanges = 0;
    // Counts each call the row makes when it folds or unfolds.
    row->onExpandedChanged = [&] { ++sizeChanges; };
    row->setSize (666, sourcerow::unfoldedHeight);

    row->expandButton.onClick();
    EXPECT_TRUE (row->isExpanded());
    EXPECT_EQ (row->expandButton.getButtonText(), "-");
    EXPECT_EQ (sizeChanges, 1);

    for (auto* slider : row->sliders())
        EXPECT_TRUE (slider->isVisible());
    EXPECT_TRUE (row->copyButton.isVisible());

    // Layout of the unfolded panel: q = 156, t = 208 for a 666-pixel row.
    EXPECT_EQ (row->reverseSlider.getBounds(), juce::Rectangle<int> (29, 124, 146, 34));
    EXPECT_EQ (row->gainSlider.getBounds(), juce::Rectangle<int> (29 + 3 * 156, 124, 146, 34));
    EXPECT_EQ (row->repeatSlider.getBounds(), juce::Rectangle<int> (29 + 2 * 208, 199, 198, 34));
    EXPECT_EQ (row->copyButton.getBounds(), juce::Rectangle<int> (584, 254, 30, 28));
    EXPECT_EQ (row->pasteButton.getBounds(), juce::Rectangle<int> (621, 254, 30, 28));

    // The header, cut from both ends.
    EXPECT_EQ (row->enableButton.getBounds(), juce::Rectangle<int> (4, 4, 20, 22));
    // The tempo box sits at the right, the zoom controls left of it, and the name fills what is
    // left from x 28.
    EXPECT_EQ (row->bpmEditor.getBounds(), juce::Rectangle<int> (573, 3, 84, 24));
    EXPECT_EQ (row->zoomOutButton.getBounds(), juce::Rectangle<int> (460, 2, 24, 26));
    EXPECT_EQ (row->zoomLabel.getBounds(), juce::Rectangle<int> (486, 0, 46, 30));
    EXPECT_EQ (row->zoomInButton.getBounds(), juce::Rectangle<int> (534, 2, 24, 26));
    EXPECT_EQ (row->nameLabel.getBounds(), juce::Rectangle<int> (28, 0, 422, 30));
    EXPECT_EQ (row->expandButton.getBounds(), juce::Rectangle<int> (7, 40, 26, 26));
    EXPECT_EQ (row->removeButton.getBounds(), juce::Rectangle<int> (636, 40, 26, 26));

    row->expandButton.onClick();
    EXPECT_FALSE (row->isExpanded());
    EXPECT_FALSE (row->reverseSlider.isVisible());
    EXPECT_EQ (row->expandButton.getButtonText(), "+");
    EXPECT_EQ (sizeChanges, 2);
}

TEST_F (RowFixture, HostAutomationReachesTheRow)
{
    auto row = makeRow (0);

    parameter (0, Control::enabled).setValueNotifyingHost (0.0f);
    parameter (0, Control::start).setValueNotifyingHost (0.25f);
    processor.setSourceParameterValue (0, Control::bpm, 90.0);
    // Values set from outside reach the row only after it re-reads its slot's parameters.
    row->refreshParameterDisplay();

    EXPECT_FALSE (row->enabled);
    EXPECT_FALSE (row->enableButton.getToggleState());
    // A disabled source dims its name and the row's controls.
    EXPECT_EQ (row->nameLabel.findColour (juce::Label::textColourId), juce::Colour (0xff696c76));
    // Component alphas are kept in whole 1/255 steps.
    EXPECT_NEAR (row->bpmEditor.getAlpha(), 0.45f, 0.003f);
    EXPECT_NEAR (row->gateSlider.getAlpha(), 0.4f, 0.003f);
    EXPECT_NEAR (row->copyButton.getAlpha(), 0.55f, 0.003f);
    // A normalised start of 0.25 shows as position 0.25.
    EXPECT_NEAR (row->start, 0.25, 1.0e-6);
    EXPECT_DOUBLE_EQ (row->bpm, 90.0);
    EXPECT_EQ (row->bpmEditor.getText(), "90.00");

    // Sliders follow their attachments.
    parameter (0, Control::gate).setValueNotifyingHost (parameter (0, Control::gate).convertTo0to1 (40.0f));
    pump();
    EXPECT_DOUBLE_EQ (row->gateSlider.getValue(), 40.0);
}

TEST (SourceRowClipboard, CopyInOneEditorPasteInAnother)
{
    SlivverAudioProcessor first, second;
    addSourceRecords (first, 2);
    addSourceRecords (second, 2);

    // Each editor builds one row per source.
    SlivverAudioProcessorEditor firstEditor (first), secondEditor (second);
    ASSERT_EQ (firstEditor.sourceRows.size(), 2u);
    ASSERT_EQ (secondEditor.sourceRows.size(), 2u);

    // The clipboard is shared by all editors, so it is emptied first.
    copiedSourceState = {};
    auto& target = *secondEditor.sourceRows[1];
    target.pasteButton.triggerClick();
    pump();
    // Gate keeps its default of 100.
    EXPECT_DOUBLE_EQ (second.getSource (1).gate, 100.0) << "paste before any copy does nothing";

    const std::pair<Control, double> settings[] = {
        { Control::reverse, 40.0 }, { Control::gate, 60.0 }, { Control::probability, 70.0 },
        { Control::gain, -6.5 },    { Control::pitch, 5.0 }, { Control::stretch, 30.0 },
        { Control::repeat, 20.0 },
    };

    // All seven copyable controls are set on the first editor's first source.
    for (const auto& [control, value] : settings)
        first.setSourceParameterValue (0, control, value);

    auto& origin = *firstEditor.sourceRows[0];
    origin.copyButton.triggerClick();
    pump();
    // After a copy, the tooltip tells the user to paste elsewhere.
    EXPECT_EQ (origin.copyButton.getTooltip(),
               juce::String::fromUTF8 ("Settings copied \xe2\x80\x94 click Paste on another source"));

    target.pasteButton.triggerClick();
    pump();

    // The paste sets the second processor's source 1 and its row's sliders.
    const auto pasted = second.getSource (1);
    EXPECT_DOUBLE_EQ (pasted.reverse, 40.0);
    EXPECT_DOUBLE_EQ (pasted.gate, 60.0);
    EXPECT_DOUBLE_EQ (pasted.probability, 70.0);
    EXPECT_NEAR (pasted.gainDb, -6.5, 1.0e-5);
    EXPECT_DOUBLE_EQ (pasted.pitchRange, 5.0);
    EXPECT_DOUBLE_EQ (pasted.stretch, 30.0);
    EXPECT_DOUBLE_EQ (pasted.repeat, 20.0);
    EXPECT_DOUBLE_EQ (target.gateSlider.getValue(), 60.0);
    EXPECT_NEAR (target.gainSlider.getValue(), -6.5, 1.0e-5);

    // The other source of the second editor is untouched.
    EXPECT_DOUBLE_EQ (second.getSource (0).gate, 100.0);
}
} // namespace
