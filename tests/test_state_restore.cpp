/*
 * Restores hand-written or round-tripped state documents into fresh processors and checks how each
 * value is read back. The cases are missing files, version-dependent chop size, seed limits, range
 * limits per source, colour and slot allocation, skipped source elements, replay of the sync
 * target, Master Control, global defaults, and clearing of the previous set-up. The fixture writes
 * three short drum-pattern files. document and sourceElement build XML text around them, and
 * restore wraps that text with stateBlockFromXmlText before passing it to setStateInformation.
 */
#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "state/StateFormat.h"
#include "support/SourceFixtures.h"

using Control = SlivverAudioProcessor::SourceControl;

namespace
{
/** Restores hand-written documents into a fresh processor; the fixture writes a few
    short audio files to point them at. */
class StateRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            const auto file = folder.file ("part" + juce::String (i) + ".wav");
            ASSERT_TRUE (slivver::testing::writeAudioFile (
                file, slivver::testing::synthesizeDrumPattern (110.0, 1.0, 44100.0, 1, i + 1), 44100.0));
            files.add (file);
        }
    }

    juce::String pathOf (int i) const { return files[i].getFullPathName(); }

    // The block goes through the same setStateInformation path a host uses.
    static void restore (SlivverAudioProcessor& processor, const juce::String& xml)
    {
        const auto block = slivver::state::stateBlockFromXmlText (xml);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // A declaration is always prepended, so every document here starts with one.
    static juce::String document (const juce::String& rootAttributes, const juce::String& children = {})
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SlivverState " + rootAttributes + ">" + children +
               "</SlivverState>";
    }

    juce::String sourceElement (int i, const juce::String& attributes = {}) const
    {
        // Extra attributes follow the path, and the element is always self-closing.
        return "<Source path=\"" + pathOf (i) + "\" " + attributes + "/>";
    }

    // Converts the slot parameter's normalized value into the control's own units, so it can be
    // compared with the matching source field.
    static float realValue (const SlivverAudioProcessor& processor, int slot, Control control)
    {
        const auto* parameter = processor.sourceParameters[slot][(int) control];
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    slivver::testing::TemporaryFolder folder;
    juce::Array<juce::File> files;
};

// Three sources are saved with tempo 100+i, colour 10+i and slot 20+i, and then the middle file is
// deleted. The two survivors keep their own slots, colours, tempos and settings instead of
// shifting into the gap.
TEST_F (StateRestore, MissingFileKeepsTheOthersSlotsColoursAndSettings)
{
    SlivverAudioProcessor original;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (original.loadSourceFileInternal (files[i], false, 100.0 + i, 10 + i, 20 + i));
    original.setSourceParameterValue (0, Control::gate, 40.0);
    original.setSourceParameterValue (2, Control::reverse, 75.0);

    juce::MemoryBlock saved;
    original.getStateInformation (saved);
    ASSERT_TRUE (files[1].deleteFile());

    SlivverAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    ASSERT_EQ (restored.getNumSources(), 2);
    EXPECT_EQ (restored.getSource (0).path, pathOf (0));
    EXPECT_EQ (restored.getSource (0).parameterSlot, 20);
    EXPECT_EQ (restored.getSource (0).colourIndex, 10);
    EXPECT_EQ (restored.getSource (0).gate, 40.0);
    EXPECT_EQ (restored.getSource (1).path, pathOf (2));
    EXPECT_EQ (restored.getSource (1).parameterSlot, 22);
    EXPECT_EQ (restored.getSource (1).colourIndex, 12);
    EXPECT_EQ (restored.getSource (1).reverse, 75.0);
    EXPECT_EQ (restored.getSource (1).bpm, 102.0);
    // The restored reverse value also reaches slot 22's parameter, not only the source record.
    EXPECT_EQ (realValue (restored, 22, Control::reverse), 75.0f);

    juce::MemoryBlock savedAgain;
    restored.getStateInformation (savedAgain);
    const auto xml = slivver::state::parseStateBlock (savedAgain.getData(), (int) savedAgain.getSize());
    ASSERT_NE (xml, nullptr);
    // Saving again writes only the two sources that loaded, so the missing file is dropped from
    // the document.
    EXPECT_EQ (xml->getNumChildElements(), 2);
}

TEST_F (StateRestore, ChopSizeByVersion)
{
    const struct
    {
        const char* attributes;
        int expected;
    } cases[] = {
        { "chopDivision=\"0\"", 2 }, // no version: old centred form
        { "version=\"10\" chopDivision=\"0\"", 0 },
        { "version=\"10\" chopDivision=\"7\"", 4 },
        { "version=\"1\" chopDivision=\"-5\"", 0 },
        { "version=\"2\" chopDivision=\"2\"", 4 },
        { "version=\"10\" chopDivision=\"-1\"", 0 },
        { "version=\"10\"", 1 }, // missing value reads 1
        { "", 3 },               // neither: 1 in the old form
    };

    // Each case uses a fresh processor, so no earlier case can leak its chop size. The stored
    // value and the chop-size parameter must both agree with the expected index.
    for (const auto& c : cases)
    {
        SlivverAudioProcessor processor;
        restore (processor, document (c.attributes));
        EXPECT_EQ (processor.chopDivision.load(), c.expected) << c.attributes;
        EXPECT_EQ (processor.chopSizeParameter->getIndex(), c.expected) << c.attributes;
    }
}

TEST_F (StateRestore, SeedIsParsedAndLimited)
{
    const struct
    {
        const char* text;
        juce::int64 expected;
    } cases[] = {
        { "0", 1 },
        { "-5", 1 },
        { "letters", 1 },
        { "1000000001", 999999999 },
        { "1234567890123456789012345678901234567890", 999999999 },
        { "4711", 4711 },
    };

    for (const auto& c : cases)
    {
        SlivverAudioProcessor processor;
        // Clearing the flag first proves that the restore itself requests a reseed.
        processor.reseedPending.store (false);
        restore (processor, document ("version=\"10\" seed=\"" + juce::String (c.text) + "\""));
        EXPECT_EQ (processor.seed.load(), c.expected) << c.text;
        // The pending seed gets the same limited value as the seed.
        EXPECT_EQ (processor.pendingSeed.load(), c.expected) << c.text;
        EXPECT_TRUE (processor.reseedPending.load());
    }

    SlivverAudioProcessor processor;
    restore (processor, document ("version=\"10\" seed=\"4711\""));
    // The seed parameter follows the restored seed as well.
    EXPECT_EQ (processor.seedParameter->get(), 4711);

    restore (processor, document ("version=\"10\""));
    // A missing seed resets to 1337 rather than keeping the 4711 restored just before.
    EXPECT_EQ (processor.seed.load(), 1337);
}

TEST_F (StateRestore, RegionAndPerSourceLimits)
{
    SlivverAudioProcessor processor;
    // Source 0 has a start beyond 1, source 1 a stop below its start, and source 2 values that are
    // out of range, not finite, or not numbers.
    restore (processor,
             document ("version=\"10\"",
                       sourceElement (0, "start=\"1.5\" stop=\"1.0\"") +
                           sourceElement (1, "start=\"0.5\" stop=\"0.2\"") +
                           sourceElement (2, "start=\"-3\" gainDb=\"400\" bpm=\"1e12\" gate=\"inf\" "
                                             "probability=\"nan\" reverse=\"abc\"")));

    ASSERT_EQ (processor.getNumSources(), 3);
    // A start of 1.5 clamps to 0.9999, and a stop of 1.0 is left as it is.
    EXPECT_EQ (processor.getSource (0).start, 0.9999);
    EXPECT_EQ (processor.getSource (0).stop, 1.0);
    EXPECT_EQ (processor.getSource (1).start, 0.5);
    // A stop of 0.2 is raised to start plus 0.0001.
    EXPECT_EQ (processor.getSource (1).stop, 0.5 + 0.0001);

    const auto third = processor.getSource (2);
    EXPECT_EQ (third.start, 0.0);
    EXPECT_EQ (third.gainDb, 12.0); // the gain control's range
    EXPECT_EQ (third.bpm, 999.0);   // the tempo control's range
    EXPECT_EQ (third.gate, 100.0);  // not finite: the default
    EXPECT_EQ (third.probability, 100.0);
    EXPECT_EQ (third.reverse, 0.0); // text reads as 0

    // The clamped start also reaches slot 0's start parameter, within float precision.
    EXPECT_NEAR (realValue (processor, 0, Control::start), 0.9999f, 1e-6f);
}

TEST_F (StateRestore, MissingColourAndSlotTakeTheNextFreeOnes)
{
    SlivverAudioProcessor processor;
    // The first source names colour 7 and slot 5. The second names neither. The third asks for
    // slot 5 again.
    restore (processor,
             document ("version=\"10\"", sourceElement (0, "colourIndex=\"7\" parameterSlot=\"5\"") +
                                             sourceElement (1) + sourceElement (2, "parameterSlot=\"5\"")));

    ASSERT_EQ (processor.getNumSources(), 3);
    EXPECT_EQ (processor.getSource (0).colourIndex, 7);
    EXPECT_EQ (processor.getSource (0).parameterSlot, 5);
    // Missing colours continue after the 7 in document order.
    EXPECT_EQ (processor.getSource (1).colourIndex, 8);
    // With no slot given, the second source takes the lowest free slot, 0.
    EXPECT_EQ (processor.getSource (1).parameterSlot, 0);
    EXPECT_EQ (processor.getSource (2).colourIndex, 9);
    EXPECT_EQ (processor.getSource (2).parameterSlot, 1); // 5 is taken
    // After colours 7, 8 and 9 the counter stands at 10.
    EXPECT_EQ (processor.nextColourIndex, 10);
}

TEST_F (StateRestore, UnusableSourceElementsAreSkipped)
{
    SlivverAudioProcessor processor;
    // Each element here is skipped for a different reason, and only the first of the duplicate
    // paths is kept.
    const auto children = "<Source path=\"relative/part0.wav\"/>" // not absolute
                          "<Source/>"                             // no path
                          "<Source path=\"" +
                          folder.folder().getFullPathName() +
                          "\"/>" // a directory
                          "<Other path=\"" +
                          pathOf (0) + "\"/>"                      // another element type
                          + sourceElement (1) + sourceElement (1); // the same path twice
    restore (processor, document ("version=\"10\"", children));

    ASSERT_EQ (processor.getNumSources(), 1);
    EXPECT_EQ (processor.getSource (0).path, pathOf (1));
}

TEST_F (StateRestore, SyncTargetIsReplayedOnlyWithSources)
{
    SlivverAudioProcessor withSources;
    // One source that loads keeps the sync target, and that source gets a buffer synced to it.
    restore (withSources,
             document ("version=\"10\" syncTargetBpm=\"128\"", sourceElement (0, "bpm=\"120\"")));
    EXPECT_EQ (withSources.syncTargetBpm.load(), 128.0);
    ASSERT_EQ (withSources.loadedSources.size(), 1u);
    EXPECT_NE (withSources.loadedSources[0].syncedBuffer, nullptr);
    EXPECT_EQ (withSources.loadedSources[0].syncedBpm, 128.0);

    SlivverAudioProcessor withoutSources;
    withoutSources.syncTargetBpm.store (90.0);
    // When no source loads, the target becomes 0. The 90 set beforehand and the document's 128 are
    // both discarded.
    restore (withoutSources,
             document ("version=\"10\" syncTargetBpm=\"128\"",
                       "<Source path=\"" + folder.file ("gone.wav").getFullPathName() + "\"/>"));
    EXPECT_EQ (withoutSources.syncTargetBpm.load(), 0.0);
    EXPECT_EQ (withoutSources.getNumSources(), 0);
}

TEST_F (StateRestore, MasterControlDoesNotCopyRestoredValues)
{
    SlivverAudioProcessor original;
    ASSERT_TRUE (original.loadSourceFileInternal (files[0], false, 120.0, -1, -1));
    ASSERT_TRUE (original.loadSourceFileInternal (files[1], false, 120.0, -1, -1));
    original.setSourceParameterValue (0, Control::gate, 30.0);
    original.setSourceParameterValue (1, Control::gate, 80.0);
    original.masterControlParameter->setValueNotifyingHost (1.0f);

    juce::MemoryBlock saved;
    original.getStateInformation (saved);

    SlivverAudioProcessor restored;
    // Master Control is on in both processors, so a restore that copied one source's gate onto the
    // others would show here.
    restored.masterControlParameter->setValueNotifyingHost (1.0f); // on before the restore too
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    // Pending updates are handled before checking, so any copying that was queued would already
    // have happened.
    restored.handleUpdateNowIfNeeded();

    EXPECT_TRUE (restored.masterControl.load());
    EXPECT_TRUE (restored.masterControlParameter->get());
    // Each source keeps its own saved gate, 30 and 80.
    EXPECT_EQ (restored.getSource (0).gate, 30.0);
    EXPECT_EQ (restored.getSource (1).gate, 80.0);

    // Master Control works again afterwards.
    restored.setSourceParameterValue (0, Control::gate, 50.0);
    restored.handleUpdateNowIfNeeded();
    // A change made after the restore does reach the other source, so Master Control still
    // propagates edits.
    EXPECT_EQ (restored.getSource (1).gate, 50.0);
}

TEST_F (StateRestore, GlobalValuesAndDefaults)
{
    SlivverAudioProcessor processor;
    restore (processor,
             document ("version=\"10\" playRandomParts=\"0\" masterVolume=\"7\" declickEnabled=\"0\" "
                       "eq1=\"0.25\" eqBand0_2=\"0.75\" eq5=\"-2\""));

    // A restored flag updates both the stored value and its parameter.
    EXPECT_FALSE (processor.playRandomParts.load());
    EXPECT_FALSE (processor.playRandomPartsParameter->get());
    EXPECT_EQ (processor.masterVolumeParameter->get(), 12.0f);
    EXPECT_FALSE (processor.declickParameter->get());
    EXPECT_EQ (processor.eqParameters[1]->getValue(), 0.75f); // the band value, set later, wins
    // A negative EQ value ends at the bottom of the normalized range.
    EXPECT_EQ (processor.eqParameters[5]->getValue(), 0.0f);

    // Missing values: the stated defaults, or the parameter's current value for the EQ.
    SlivverAudioProcessor defaults;
    defaults.eqParameters[7]->setValueNotifyingHost (0.125f);
    defaults.masterVolumeParameter->setValueNotifyingHost (0.1f);
    const float eqBefore = defaults.eqParameters[7]->getValue();
    restore (defaults, document (""));
    // A document with no attributes gives Play Random Parts on, Master Control off, 0 dB volume
    // and declick on.
    EXPECT_TRUE (defaults.playRandomParts.load());
    EXPECT_FALSE (defaults.masterControl.load());
    EXPECT_NEAR (defaults.masterVolumeParameter->get(), 0.0f, 1e-4f);
    EXPECT_TRUE (defaults.declickParameter->get());
    EXPECT_EQ (defaults.eqParameters[7]->getValue(), eqBefore);
    // Checks that the value set before the restore was really 0.125, so the unchanged check above
    // means something.
    EXPECT_NEAR (eqBefore, 0.125f, 1e-6f);
}

TEST_F (StateRestore, RestoreClearsTheCurrentSetUp)
{
    SlivverAudioProcessor processor;
    // Colour 4 is given here, so the check below shows the colour counter is reset rather than
    // continued.
    ASSERT_TRUE (processor.loadSourceFileInternal (files[0], false, 120.0, 4, -1));
    processor.playingSourceIndex.store (0);
    processor.currentParameterSlot.store (0);
    processor.sliceActive.store (true);
    processor.retriggerPending.store (false);

    // The restore must discard the loaded source and the play state left over from before.
    restore (processor, document ("version=\"10\"", sourceElement (2)));

    ASSERT_EQ (processor.getNumSources(), 1);
    EXPECT_EQ (processor.getSource (0).path, pathOf (2));
    EXPECT_EQ (processor.getSource (0).colourIndex, 0); // the colour counter starts again
    // The playing source and the current slot both return to -1, slicing stops and a retrigger is
    // requested.
    EXPECT_EQ (processor.playingSourceIndex.load(), -1);
    EXPECT_EQ (processor.currentParameterSlot.load(), -1);
    EXPECT_FALSE (processor.sliceActive.load());
    EXPECT_TRUE (processor.retriggerPending.load());
}
} // namespace
