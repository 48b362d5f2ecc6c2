/*
 * Tests the WAV export button's press handling and the editor's four-bar render through it.
 * ButtonProbe replaces the button's click and file-drag callbacks with counters and feeds it a
 * press, a series of horizontal drags and a release, so tests can see whether a gesture became a
 * click, a drag carrying the file from fileToDrag, or nothing. ExportFixture builds a processor
 * and editor pointed at a temporary documents folder, adds in-memory sources, starts renders
 * through the button's onClick, and pumps the message loop until the export thread's result has
 * been posted back. The render checks read the written file back with JUCE's WAV reader to check
 * length, channel count and bit depth.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "export/WavExportButton.h"
#include "support/SourceFixtures.h"

#include <cmath>
#include <memory>
#include <vector>

// The export button tells a click from a file drag, and the editor renders four
// bars through it on its export thread.

namespace
{
using slivver::testing::TemporaryFolder;

void pump (int ms = 20)
{
    // Runs posted messages for up to ms milliseconds, which is how asynchronous completions reach
    // the editor in these tests.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

using slivver::testing::mouseEvent;

/** Counts the clicks and the drags that a button produces. */
struct ButtonProbe
{
    explicit ButtonProbe (WavExportButton& b)
        : button (b)
    {
        // Both callbacks capture this, so the probe must not outlive the button it was made for.
        button.onClick = [this] { ++clicks; };
        button.startFileDrag = [this] (const juce::StringArray& files, juce::Component& source)
        {
            dragged.push_back (files);
            dragSources.push_back (&source);
        };
    }

    /** Press at (20, 18), move along x through `moves`, release at the last position. */
    void press (std::initializer_list<float> moves)
    {
        const juce::Point<float> down (20.0f, 18.0f);
        auto at = down;
        button.mouseDown (mouseEvent (button, down, down, false));

        for (float dx : moves)
        {
            at = down + juce::Point<float> (dx, 0.0f);
            button.mouseDrag (mouseEvent (button, at, down, true));
        }

        // The release is flagged as dragged only when at least one move came before it.
        button.mouseUp (mouseEvent (button, at, down, moves.size() > 0));
    }

    WavExportButton& button;
    int clicks = 0;
    std::vector<juce::StringArray> dragged;
    std::vector<juce::Component*> dragSources;
};

struct ButtonFixture : ::testing::Test
{
    WavExportButton button;
    // Declared after button so it is constructed after the button it wires up; rendered likewise
    // needs temp first.
    ButtonProbe probe{ button };
    TemporaryFolder temp;
    juce::File rendered = temp.file ("QSV_render.wav");

    ButtonFixture()
    {
        button.setBounds (0, 0, 180, 36);
        button.setVisible (true);
        // Gives the drag source an existing file with content.
        rendered.replaceWithText ("RIFF");
    }
};
} // namespace

TEST_F (ButtonFixture, SmallMovesStayAClick)
{
    button.fileToDrag = [this] { return rendered; };
    // The largest move, 4.4 px, stays under the 5 px at which a drag can start.
    probe.press ({ 1.0f, 3.0f, 4.0f, 4.4f });
    EXPECT_EQ (probe.clicks, 1);
    EXPECT_TRUE (probe.dragged.empty());
}

TEST_F (ButtonFixture, FivePixelsWithAFileStartExactlyOneDragAndNoClick)
{
    button.fileToDrag = [this] { return rendered; };

    // In the last case 4.6 px is still short of 5, and the 12 px move starts the drag; moves past
    // that start no second drag.
    for (auto moves :
         { std::initializer_list<float>{ 5.0f }, std::initializer_list<float>{ 2.0f, 6.0f, 30.0f, 80.0f },
           std::initializer_list<float>{ 4.6f, 12.0f } })
    {
        probe.dragged.clear();
        probe.dragSources.clear();
        probe.press (moves);

        ASSERT_EQ (probe.dragged.size(), 1u);
        EXPECT_EQ (probe.dragged[0], juce::StringArray (rendered.getFullPathName()));
        EXPECT_EQ (probe.dragSources[0], &button);
        EXPECT_EQ (probe.clicks, 0);
        // After a drag the button is no longer held down.
        EXPECT_FALSE (button.isDown());
    }

    // The next press that does not drag is a click again.
    probe.press ({ 2.0f });
    EXPECT_EQ (probe.clicks, 1);
}

TEST_F (ButtonFixture, WithoutAReadyFileNothingIsDraggedAndTheReleaseStillClicks)
{
    const juce::File folder = temp.folder();
    const juce::File missing = temp.file ("gone.wav");

    // No function, an empty file, a file that does not exist and a folder must all keep the press
    // from dragging.
    const std::vector<std::function<juce::File()>> sources = {
        nullptr,
        [] { return juce::File(); },
        [missing] { return missing; },
        [folder] { return folder; },
    };

    int expectedClicks = 0;

    for (const auto& source : sources)
    {
        button.fileToDrag = source;
        // The last move returns to 7 px, inside the 180 px width, so the release counts as a
        // click.
        probe.press ({ 3.0f, 9.0f, 40.0f, 7.0f }); // released back over the button
        EXPECT_TRUE (probe.dragged.empty());
        EXPECT_EQ (probe.clicks, ++expectedClicks);
    }
}

TEST_F (ButtonFixture, AReleaseOffTheButtonIsNoClick)
{
    // The release at 300 px is outside the button's bounds, and with no fileToDrag the moves start
    // no drag either.
    probe.press ({ 30.0f, 300.0f });
    EXPECT_EQ (probe.clicks, 0);
    EXPECT_FALSE (button.isDown());
}

//==============================================================================
namespace
{
struct ExportFixture : ::testing::Test
{
    TemporaryFolder documents;
    SlivverAudioProcessor processor;
    std::unique_ptr<SlivverAudioProcessorEditor> editor;

    ExportFixture()
    {
        editor = std::make_unique<SlivverAudioProcessorEditor> (processor);
        editor->exportDocumentsFolder = documents.folder();
    }

    ~ExportFixture() override
    {
        editor.reset();
        // Pumping after the editor is gone lets a completion posted by its export thread run.
        pump(); // let a completion posted for a closed editor run (and do nothing)
    }

    juce::File exportsFolder() const
    {
        return documents.folder().getChildFile ("Quillon - Slivver").getChildFile ("Exports");
    }

    void addSource (double bpm = 120.0)
    {
        SlivverAudioProcessor::SourceData data;
        SlivverAudioProcessor::LoadedSource loaded;
        // Each source gets a distinct file name from the current source count; the processor reads
        // samples from the buffer below.
        data.path = loaded.path =
            documents.file ("tone" + juce::String (processor.getNumSources()) + ".wav").getFullPathName();
        data.bpm = loaded.bpm = bpm;
        loaded.sampleRate = 44100.0;

        // Two seconds of stereo sine at 44.1 kHz.
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, 88200);
        for (int i = 0; i < buffer->getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer->setSample (ch, i, 0.3f * std::sin (0.0626f * (float) i));
        loaded.buffer = buffer;

        {
            // Both lists are extended under sourcesLock so they stay the same length;
            // parameterSlot is the new entry's index.
            const juce::ScopedLock lock (processor.sourcesLock);
            data.parameterSlot = (int) processor.sources.size();
            processor.sources.push_back (data);
            processor.loadedSources.push_back (loaded);
        }
        // Parameters and editor rows are updated after the lock is released.
        processor.syncSourceParameters (data);
        editor->refreshSourceRows();
    }

    /** Pumps the message loop until the running render has reported back. */
    bool waitForExport (int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        // Polls in 10 ms steps; returns false if the render is still running when the timeout
        // passes.
        while (editor->exportRunning && juce::Time::getMillisecondCounter() < end)
            pump (10);
        return !editor->exportRunning;
    }

    juce::String text() const { return editor->exportButton.getButtonText(); }
};

juce::int64 framesIn (const juce::File& file, int& channels, int& bits)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return -1;
    channels = (int) reader->numChannels;
    bits = (int) reader->bitsPerSample;
    return reader->lengthInSamples;
}
} // namespace

TEST_F (ExportFixture, WithoutSourcesTheButtonIsDisabledAndAClickChangesNothing)
{
    EXPECT_FALSE (editor->exportButton.isEnabled());
    // Calling onClick directly bypasses the disabled state, and still nothing starts.
    editor->exportButton.onClick();
    EXPECT_EQ (text(), "RENDER 4 BARS WAV");
    EXPECT_FALSE (editor->exportRunning);
    EXPECT_FALSE (editor->exportThread.joinable());
    EXPECT_FALSE (exportsFolder().exists());

    addSource();
    EXPECT_TRUE (editor->exportButton.isEnabled());
}

TEST_F (ExportFixture, ARenderWritesTheFileAndTheButtonThenDragsIt)
{
    addSource();

    editor->exportButton.onClick();
    EXPECT_EQ (text(), "RENDERING WAV...");
    EXPECT_TRUE (editor->exportRunning);
    EXPECT_EQ (editor->lastExportFile, juce::File());

    // A second click while rendering is ignored.
    editor->exportButton.onClick();

    ASSERT_TRUE (waitForExport());
    EXPECT_EQ (text(), "DRAG WAV TO DAW");
    EXPECT_EQ (editor->exportButton.getTooltip(),
               "Drag this rendered WAV into your DAW; click again to update it");

    const auto file = editor->lastExportFile;
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), exportsFolder());
    EXPECT_TRUE (file.getFileName().startsWith ("QSV_"));
    EXPECT_EQ (file.getFileExtension(), ".wav");
    EXPECT_EQ (exportsFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

    int channels = 0, bits = 0;
    // Sixteen beats at 120 BPM are 8 seconds, 8 * 44100 = 352800 frames.
    EXPECT_EQ (framesIn (file, channels, bits), 352800); // sixteen beats at 120 BPM, 44.1 kHz
    EXPECT_EQ (channels, 2);
    EXPECT_EQ (bits, 24);

    // Dragging the button hands out that file and starts no render.
    std::vector<juce::StringArray> drags;
    editor->exportButton.startFileDrag = [&drags] (const juce::StringArray& files, juce::Component&)
    { drags.push_back (files); };
    auto& button = editor->exportButton;
    const juce::Point<float> down (30.0f, 18.0f);
    button.mouseDown (mouseEvent (button, down, down, false));
    // The 8 px move passes the drag threshold; the 20 px move and the release back at 2 px start
    // no second drag and no click.
    button.mouseDrag (mouseEvent (button, down + juce::Point<float> (8.0f, 0.0f), down, true));
    button.mouseDrag (mouseEvent (button, down + juce::Point<float> (20.0f, 0.0f), down, true));
    button.mouseUp (mouseEvent (button, down + juce::Point<float> (2.0f, 0.0f), down, true));

    ASSERT_EQ (drags.size(), 1u);
    EXPECT_EQ (drags[0], juce::StringArray (file.getFullPathName()));
    EXPECT_FALSE (editor->exportRunning);
    EXPECT_EQ (text(), "DRAG WAV TO DAW");

    // A plain click renders again, into a new file; the old one stays.
    button.mouseDown (mouseEvent (button, down, down, false));
    // 4 px is under the threshold, so this press is a click and starts a new render.
    button.mouseUp (mouseEvent (button, down + juce::Point<float> (4.0f, 0.0f), down, true));
    EXPECT_EQ (text(), "RENDERING WAV...");
    ASSERT_TRUE (waitForExport());
    EXPECT_EQ (text(), "DRAG WAV TO DAW");
    EXPECT_NE (editor->lastExportFile, file);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (exportsFolder().getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (ExportFixture, ARenderAtAHostRateOutOfRangeFails)
{
    addSource();
    // A host rate of 16 kHz makes the render fail.
    processor.setRateAndBufferSizeDetails (16000.0, 512);

    editor->exportButton.onClick();
    ASSERT_TRUE (waitForExport());
    EXPECT_EQ (text(), "EXPORT FAILED");
    EXPECT_EQ (editor->exportButton.getTooltip(), "Could not render WAV. Click to retry");
    EXPECT_EQ (editor->lastExportFile, juce::File());
}

TEST_F (ExportFixture, AnExportFolderThatCannotBeMadeFailsAtOnce)
{
    addSource();
    const auto blocker = documents.file ("not-a-folder");
    // A plain file where the documents folder should be, so the exports folder cannot be created
    // below it.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    editor->exportDocumentsFolder = blocker;

    editor->exportButton.onClick();
    // The failure shows at once, without a thread being started; the tooltip stays the default
    // one.
    EXPECT_EQ (text(), "EXPORT FAILED");
    EXPECT_EQ (editor->exportButton.getTooltip(),
               "Click to render four bars at the current BPM; then drag this button into your DAW");
    EXPECT_FALSE (editor->exportRunning);
    EXPECT_FALSE (editor->exportThread.joinable());
}

TEST_F (ExportFixture, ClosingTheEditorDuringARenderWaitsForIt)
{
    addSource();

    editor->exportButton.onClick();
    ASSERT_TRUE (editor->exportRunning);
    ASSERT_TRUE (editor->exportThread.joinable());

    // Resetting the editor waits for the running export before the editor is gone, so the file is
    // complete below.
    editor.reset();

    // The file is complete when the editor is gone.
    const auto files = exportsFolder().findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 1);
    int channels = 0, bits = 0;
    // The file has the full four bars even though the editor was closed mid-render.
    EXPECT_EQ (framesIn (files[0], channels, bits), 352800);

    pump(); // the completion finds no editor
}
