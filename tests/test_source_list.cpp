#include <gtest/gtest.h>

#include "support/EditorFixture.h"
#include "support/SourceFixtures.h"
#include "support/SourceRowFixtures.h"

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"

#include <memory>

// The editor's source list: rows rebuilt from the processor, file drops and the file
// chooser's results with bad input among them, removal (also while playing, while a
// render runs and after the window has closed) and rows that follow a restored project.

namespace
{
using namespace slivver::testing;

/** An editor over a processor, with a folder of small audio files and other things to drop. */
struct SourceListFixture : EditorFixture
{
    SourceListFixture()
    {
        const auto loop = makeSine (220.0, 1.0, 44100.0, 2, 0.4f);
        for (const char* name : { "a.wav", "b.wav", "c.aiff", "LOUD.WAV" })
            EXPECT_TRUE (writeAudioFile (temp.file (name), loop, 44100.0));

        EXPECT_TRUE (temp.file ("loops").createDirectory());
        EXPECT_TRUE (temp.file ("pack.wav").createDirectory()); // a folder that looks like audio
        EXPECT_TRUE (temp.file ("notes.txt").replaceWithText ("not audio"));

        const char garbage[] = "RIFF\x10\0\0\0WAVEjunkjunkjunkjunkjunk";
        EXPECT_TRUE (writeBytes (temp.file ("broken.wav"), garbage, sizeof (garbage)));

        juce::MemoryBlock whole;
        EXPECT_TRUE (temp.file ("a.wav").loadFileAsData (whole));
        EXPECT_TRUE (writeBytes (temp.file ("cut.wav"), whole.getData(), 60)); // a header and no audio
    }

    juce::String path (const char* name) const { return temp.file (name).getFullPathName(); }

    juce::StringArray rowPaths() const
    {
        juce::StringArray paths;
        for (auto& row : editor->sourceRows)
            paths.add (row->path);
        return paths;
    }

    juce::StringArray sourcePaths() const
    {
        juce::StringArray paths;
        for (int i = 0; i < processor.getNumSources(); ++i)
            paths.add (processor.getSource (i).path);
        return paths;
    }

    void expectListsConsistent()
    {
        {
            const juce::ScopedLock lock (processor.sourcesLock);
            ASSERT_EQ (processor.sources.size(), processor.loadedSources.size());
            for (size_t i = 0; i < processor.sources.size(); ++i)
                EXPECT_EQ (processor.sources[i].path, processor.loadedSources[i].path);
        }

        EXPECT_EQ (rowPaths(), sourcePaths());
        for (size_t i = 0; i < editor->sourceRows.size(); ++i)
            EXPECT_EQ (editor->sourceRows[i]->sourceIndex, (int) i);
    }

    TemporaryFolder temp;
};

TEST_F (SourceListFixture, ADropLoadsItsAudioFilesAndSkipsEverythingElseSilently)
{
    editor->filesDropped ({ path ("a.wav") }, 10, 10);
    ASSERT_EQ (processor.getNumSources(), 1);
    const auto before = processor.getSource (0);

    // The drag is wanted as soon as one path is audio by its extension, in any case.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ path ("notes.txt"), path ("loops"), path ("LOUD.WAV") }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ path ("notes.txt"), path ("loops") }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({}));

    editor->filesDropped ({ path ("loops"), path ("pack.wav"), path ("notes.txt"), path ("LOUD.WAV"),
                            path ("broken.wav"), path ("cut.wav"), path ("a.wav"), path ("b.wav"),
                            path ("c.aiff") },
                          0, 0);

    const auto paths = sourcePaths();
    EXPECT_EQ (paths[0], path ("a.wav")) << "the source already loaded stays first";
    EXPECT_TRUE (paths.contains (path ("LOUD.WAV")));
    EXPECT_TRUE (paths.contains (path ("b.wav")));
    EXPECT_TRUE (paths.contains (path ("c.aiff")));

    for (const char* skipped : { "loops", "pack.wav", "notes.txt", "broken.wav", "cut.wav" })
        EXPECT_FALSE (paths.contains (path (skipped))) << skipped;

    EXPECT_EQ (paths.size(), 4) << "the same file twice loads once";

    // The order of the drop is kept, and the first source is untouched.
    EXPECT_LT (paths.indexOf (path ("LOUD.WAV")), paths.indexOf (path ("b.wav")));
    const auto after = processor.getSource (0);
    EXPECT_EQ (after.waveform, before.waveform);
    EXPECT_EQ (after.parameterSlot, before.parameterSlot);
    EXPECT_EQ (after.colourIndex, before.colourIndex);

    expectListsConsistent();
    EXPECT_EQ (editor->sourceRows[1]->nameLabel.getText(), "2   LOUD.WAV");
    EXPECT_TRUE (editor->statusLabel.getText().isEmpty()) << "skipped files show no message";
}

TEST_F (SourceListFixture, TheThirtyThirdFileIsRefusedWithoutAMessage)
{
    addSourceRecords (processor, 31);
    editor->refreshSourceRows();

    editor->filesDropped ({ path ("a.wav"), path ("b.wav") }, 0, 0);

    EXPECT_EQ (processor.getNumSources(), 32);
    EXPECT_EQ (processor.getSource (31).path, path ("a.wav"));
    EXPECT_FALSE (sourcePaths().contains (path ("b.wav")));
    EXPECT_TRUE (editor->statusLabel.getText().isEmpty());
    expectListsConsistent();
}

TEST_F (SourceListFixture, ChooserResultsLoadLocalFilesAndAlwaysRebuild)
{
    EXPECT_FALSE (editor->exportButton.isEnabled()) << "nothing to render without sources";

    editor->loadChosenFiles ({ juce::URL (temp.file ("b.wav")), juce::URL ("https://example.com/remote.wav"),
                               juce::URL (temp.file ("notes.txt")), juce::URL (temp.file ("a.wav")) });

    EXPECT_EQ (sourcePaths(), juce::StringArray (path ("b.wav"), path ("a.wav")));
    EXPECT_TRUE (editor->exportButton.isEnabled());
    expectListsConsistent();

    // A cancelled chooser returns nothing and still refreshes the rows.
    editor->sourceRows[0]->getProperties().set ("old", true);
    editor->loadChosenFiles ({});
    EXPECT_FALSE (editor->sourceRows[0]->getProperties().contains ("old"));
    expectListsConsistent();
}

TEST_F (SourceListFixture, RowsAreStackedInTheViewportAndKeepItsScrollPosition)
{
    addSourceRecords (processor, 6);
    editor->refreshSourceRows();

    const int rowWidth = editor->sourceViewport.getWidth() - 14;
    EXPECT_EQ (editor->sourceRows[0]->getBounds(), juce::Rectangle<int> (0, 4, rowWidth, 100));
    EXPECT_EQ (editor->sourceRows[1]->getBounds(), juce::Rectangle<int> (0, 116, rowWidth, 100));

    editor->sourceRows[1]->expandButton.triggerClick();
    pump();
    EXPECT_EQ (editor->sourceRows[1]->getHeight(), 298);
    EXPECT_EQ (editor->sourceRows[2]->getY(), 116 + 310);
    EXPECT_EQ (editor->sourceListContent.getHeight(), 4 + 5 * 112 + 310);

    editor->sourceViewport.setViewPosition (0, 150);
    editor->refreshSourceRows();
    EXPECT_EQ (editor->sourceViewport.getViewPositionY(), 150);
    EXPECT_TRUE (editor->sourceRows[1]->isExpanded()) << "the flag carries over by position";
}

TEST_F (SourceListFixture, RemovingASourceRebuildsTheRowsWithExpandedFlagsByPosition)
{
    addSourceRecords (processor, 4);
    editor->refreshSourceRows();
    editor->sourceRows[2]->setExpanded (true);

    editor->sourceRows[1]->removeButton.triggerClick();
    pump();
    EXPECT_EQ (processor.getNumSources(), 3);

    EXPECT_EQ (sourcePaths(),
               juce::StringArray ("/fixtures/loop1.wav", "/fixtures/loop3.wav", "/fixtures/loop4.wav"));
    expectListsConsistent();
    EXPECT_FALSE (editor->sourceRows[1]->isExpanded());
    EXPECT_TRUE (editor->sourceRows[2]->isExpanded());
    EXPECT_EQ (editor->sourceRows[1]->nameLabel.getText(), "2   loop3.wav");

    // Removing every source leaves nothing to export.
    while (!editor->sourceRows.empty())
    {
        editor->sourceRows[0]->removeButton.triggerClick();
        pump();
    }

    EXPECT_EQ (processor.getNumSources(), 0);
    EXPECT_FALSE (editor->exportButton.isEnabled());
}

TEST_F (SourceListFixture, ARemovalThatArrivesAfterTheWindowClosedTouchesNothing)
{
    addSourceRecords (processor, 3);
    editor->refreshSourceRows();

    // The click posts the removal; the host closes the window before it is handled.
    editor->sourceRows[1]->removeButton.onClick();
    editor.reset();
    pump();

    EXPECT_EQ (processor.getNumSources(), 3) << "the window that asked for it is gone; the source stays";

    // A new window shows the same list and works as before.
    editor = std::make_unique<SlivverAudioProcessorEditor> (processor);
    ASSERT_EQ (editor->sourceRows.size(), 3u);
    editor->sourceRows[1]->removeButton.onClick();
    pump();
    EXPECT_EQ (processor.getNumSources(), 2);
    expectListsConsistent();
}

TEST_F (SourceListFixture, AStaleRemovalNeverTakesAnotherSource)
{
    addSourceRecords (processor, 3);
    editor->refreshSourceRows();

    // The list changes between the click and its handling (a restore, another window).
    editor->sourceRows[1]->removeButton.onClick();
    processor.removeSource (1);
    pump();

    EXPECT_EQ (sourcePaths(), juce::StringArray ("/fixtures/loop1.wav", "/fixtures/loop3.wav"));
    expectListsConsistent();
}

TEST_F (SourceListFixture, RowsFollowAProjectRestoredWhileTheWindowIsOpen)
{
    editor->filesDropped ({ path ("a.wav"), path ("b.wav") }, 0, 0);
    ASSERT_EQ (editor->sourceRows.size(), 2u);

    // The state of another set-up, with one other file.
    juce::MemoryBlock state;
    {
        SlivverAudioProcessor other;
        ASSERT_TRUE (other.loadSourceFile (temp.file ("c.aiff")));
        other.getStateInformation (state);
    }

    editor->sourceRows[0]->getProperties().set ("old", true);
    editor->timerCallback();
    EXPECT_TRUE (editor->sourceRows[0]->getProperties().contains ("old"))
        << "a tick never rebuilds rows that match";

    processor.setStateInformation (state.getData(), (int) state.getSize());
    editor->timerCallback();

    EXPECT_EQ (rowPaths(), juce::StringArray (path ("c.aiff")));
    expectListsConsistent();
}

TEST_F (SourceListFixture, RemovingWhilePlayingAndWhileARenderRunsKeepsEverythingConsistent)
{
    editor->filesDropped ({ path ("a.wav"), path ("b.wav"), path ("c.aiff") }, 0, 0);
    ASSERT_EQ (processor.getNumSources(), 3);

    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (block, midi);
    midi.clear();

    for (int i = 0; i < 20; ++i)
        processor.processBlock (block, midi);

    // Remove the source that is playing.
    const int playing = juce::jmax (0, processor.playingSourceIndex.load());
    editor->sourceRows[(size_t) playing]->removeButton.onClick();
    pump();
    EXPECT_EQ (processor.getNumSources(), 2);

    for (int i = 0; i < 20; ++i)
    {
        processor.processBlock (block, midi);
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int n = 0; n < block.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (block.getSample (c, n)));
    }

    expectListsConsistent();

    // Start a render, then remove a source while it runs.
    editor->exportDocumentsFolder = temp.folder();
    editor->exportButton.triggerClick();
    pump (5);
    editor->sourceRows[0]->removeButton.onClick();
    pump();
    EXPECT_EQ (processor.getNumSources(), 1);
    expectListsConsistent();

    for (int i = 0; i < 400 && editor->exportButton.getButtonText() == "RENDERING WAV..."; ++i)
        pump (25);

    EXPECT_EQ (editor->exportButton.getButtonText(), "DRAG WAV TO DAW");
}
} // namespace
