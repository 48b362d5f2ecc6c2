/*
 * Checks that the processor's saved state restores every per-source field and every parameter, and
 * that saving the restored copy gives the same bytes. It also checks the saved block's fixed
 * layout: an 8-byte header, one line of XML with attributes in a set order, and a trailing zero
 * byte. Before each test the fixture writes three short synthesized WAV files into a temporary
 * folder, and the tests load them as sources. Values are set through the host-facing parameter
 * path and compared on a freshly built processor field by field.
 */
#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "state/StateFormat.h"
#include "support/SourceFixtures.h"

#include <vector>

using Control = SlivverAudioProcessor::SourceControl;

namespace
{
// Collects each parameter's normalised 0..1 value in getParameters order, so two processors can be
// compared index by index.
std::vector<float> parameterValues (const SlivverAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Takes a value in the parameter's own range and converts it to the normalised value the host call
// expects, so callers can write 4242 for the seed rather than its normalised fraction.
void setParameter (juce::RangedAudioParameter& parameter, float realValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (realValue));
}

class StateRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three loops at 100, 110 and 120 BPM, each one second at 44.1 kHz. The channel count
        // alternates 1, 2, 1 and the last argument differs per file, so no two sources are alike.
        for (int i = 0; i < 3; ++i)
        {
            const auto file = folder.file ("loop" + juce::String (i) + ".wav");
            auto audio =
                slivver::testing::synthesizeDrumPattern (100.0 + 10 * i, 1.0, 44100.0, 1 + i % 2, i + 1);
            // A failed write is a fatal failure in SetUp, so files holds only files that were
            // actually written.
            ASSERT_TRUE (slivver::testing::writeAudioFile (file, audio, 44100.0));
            files.add (file);
        }
    }

    // Owns the folder that holds the generated files for the life of the fixture.
    slivver::testing::TemporaryFolder folder;
    juce::Array<juce::File> files;
};

TEST_F (StateRoundTrip, EverySourceFieldAndAllParametersSurvive)
{
    SlivverAudioProcessor original;
    const double bpms[] = { 120.0, 93.5, 0.0 };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (original.loadSourceFileInternal (files[i], false, bpms[i], -1, -1));

    // Non-default values in every per-source field, different for each source.
    for (int i = 0; i < 3; ++i)
    {
        // d offsets every value by the source index; for example, source 2's gate becomes 55 + 2 =
        // 57 and source 1's BPM 101.25 + 1 = 102.25, both checked after restore.
        const double d = i;
        // Only source 1 is enabled, so source 0 must restore as disabled, which a check below
        // relies on.
        original.setSourceParameterValue (i, Control::enabled, i == 1 ? 1.0 : 0.0);
        original.setSourceParameterValue (i, Control::bpm, 101.25 + d);
        original.setSourceParameterValue (i, Control::reverse, 10.0 + d);
        original.setSourceParameterValue (i, Control::gate, 55.0 + d);
        original.setSourceParameterValue (i, Control::probability, 70.0 - d);
        original.setSourceParameterValue (i, Control::gain, -3.5 + d);
        original.setSourceParameterValue (i, Control::pitch, 2.0 + d);
        original.setSourceParameterValue (i, Control::stretch, 20.0 + d);
        original.setSourceParameterValue (i, Control::repeat, 30.0 + d);
        // Stop falls and start rises with the index (0.8/0.125, 0.7/0.225, 0.6/0.325), keeping
        // start below stop for every source.
        original.setSourceParameterValue (i, Control::stop, 0.8 - 0.1 * d);
        original.setSourceParameterValue (i, Control::start, 0.125 + 0.1 * d);
    }

    // Master Control goes on last, so that the per-source values stay distinct.
    setParameter (*original.masterControlParameter, 1.0f);
    setParameter (*original.chopSizeParameter, 1.0f);
    setParameter (*original.seedParameter, 4242.0f);
    setParameter (*original.playRandomPartsParameter, 0.0f);
    setParameter (*original.masterVolumeParameter, -6.5f);
    setParameter (*original.declickParameter, 0.0f);
    setParameter (*original.eqParameters[0], 0.0f);
    setParameter (*original.eqParameters[2], 4.5f);               // low gain, shared with band 1
    setParameter (*original.eqParameters[4], 2500.0f);            // mid frequency, shared with band 2
    // Indexing is ten shared entries, then six per band, so 10 + 4 * 6 + 0 is the first field of
    // band index 4.
    setParameter (*original.eqParameters[10 + 4 * 6 + 0], 1.0f);  // band 5 active
    setParameter (*original.eqParameters[10 + 4 * 6 + 3], -7.0f); // band 5 gain
    setParameter (*original.eqParameters[10 + 6 * 6 + 1], 4.0f);  // band 7 type
    setParameter (*original.eqParameters[10 + 7 * 6 + 5], 6.0f);  // band 8 range

    juce::MemoryBlock saved;
    original.getStateInformation (saved);

    SlivverAudioProcessor restored;
    // A fresh processor starts from defaults, so any field the format drops would show up here as
    // a default that differs from the original.
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    ASSERT_EQ (restored.getNumSources(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto a = original.getSource (i);
        const auto b = restored.getSource (i);
        EXPECT_EQ (a.path, b.path);
        EXPECT_EQ (a.bpm, b.bpm);
        EXPECT_EQ (a.enabled, b.enabled);
        EXPECT_EQ (a.colourIndex, b.colourIndex);
        EXPECT_EQ (a.parameterSlot, b.parameterSlot);
        EXPECT_EQ (a.start, b.start);
        EXPECT_EQ (a.stop, b.stop);
        EXPECT_EQ (a.reverse, b.reverse);
        EXPECT_EQ (a.gate, b.gate);
        EXPECT_EQ (a.probability, b.probability);
        EXPECT_EQ (a.gainDb, b.gainDb);
        EXPECT_EQ (a.pitchRange, b.pitchRange);
        EXPECT_EQ (a.stretch, b.stretch);
        EXPECT_EQ (a.repeat, b.repeat);
        // onsetPosition, durationSeconds and waveform are not attributes of a saved source (see
        // the layout test), yet they must still come back equal.
        EXPECT_EQ (a.onsetPosition, b.onsetPosition);
        EXPECT_EQ (a.durationSeconds, b.durationSeconds);
        EXPECT_EQ (a.waveform, b.waveform);
        // Also checks that the processor's loadedSources list, not just getSource, carries the
        // saved tempo.
        EXPECT_EQ (restored.loadedSources[(size_t) i].bpm, a.bpm);
    }

    // The values really were non-default, and Master Control did not copy them.
    EXPECT_FALSE (restored.getSource (0).enabled);
    EXPECT_EQ (restored.getSource (2).gate, 57.0);
    EXPECT_EQ (restored.getSource (1).bpm, 102.25);

    const auto before = parameterValues (original);
    const auto after = parameterValues (restored);
    // The parameter count is fixed, so adding or removing a parameter fails here before the values
    // are compared.
    ASSERT_EQ (after.size(), 407u);
    for (size_t index = 0; index < before.size(); ++index)
        EXPECT_EQ (before[index], after[index]) << "parameter " << index;

    EXPECT_TRUE (restored.masterControl.load());
    // chopSizeParameter was set to the real value 1.0, and the restored chopDivision reads 1.
    EXPECT_EQ (restored.chopDivision.load(), 1);
    EXPECT_EQ (restored.seed.load(), 4242);
    // After restore, both the live seed and the pending seed hold 4242, and the retrigger and
    // reseed flags are raised.
    EXPECT_EQ (restored.pendingSeed.load(), 4242);
    EXPECT_FALSE (restored.playRandomParts.load());
    EXPECT_TRUE (restored.retriggerPending.load());
    EXPECT_TRUE (restored.reseedPending.load());

    // Every pending master value reads -1.0 after restore.
    for (auto& pending : restored.pendingMasterValues)
        EXPECT_EQ (pending.load(), -1.0f);

    // Saving the restored set-up gives the same bytes.
    juce::MemoryBlock savedAgain;
    restored.getStateInformation (savedAgain);
    // Byte equality with the first save shows the restored state serialises identically, including
    // attribute order and formatting.
    EXPECT_EQ (saved, savedAgain);
}

TEST_F (StateRoundTrip, DocumentLayoutAndAttributeOrder)
{
    SlivverAudioProcessor processor;
    // The last two arguments become the source's colourIndex 3 and parameterSlot 7, which are
    // checked at the end.
    ASSERT_TRUE (processor.loadSourceFileInternal (files[0], false, 120.0, 3, 7));

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    // The header holds a 32-bit little-endian tag at offset 0, then the XML length at offset 4.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length excludes the 8 header bytes and the trailing zero byte, hence total size minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts right after the 8-byte header and is read up to the trailing zero byte.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SlivverState");

    juce::StringArray expectedRoot{ "version",       "chopDivision", "playRandomParts",
                                    "masterControl", "masterVolume", "declickEnabled" };
    // Ten shared EQ attributes, then six per band for eight bands, give 58. After the six leading
    // attributes, eq0 lands at index 6, eqBand0_0 at 16 and eqBand7_5 at 63.
    for (int entry = 0; entry < 58; ++entry)
        expectedRoot.add (slivver::state::eqAttributeName (entry));
    expectedRoot.addArray (juce::StringArray{ "seed", "syncTargetBpm" });

    ASSERT_EQ (xml->getNumAttributes(), expectedRoot.size());
    for (int i = 0; i < expectedRoot.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedRoot[i]);

    EXPECT_EQ (expectedRoot[6], "eq0");
    EXPECT_EQ (expectedRoot[16], "eqBand0_0");
    EXPECT_EQ (expectedRoot[63], "eqBand7_5");
    // A processor with one loaded source and nothing else changed writes version 10,
    // playRandomParts 1 and seed 1337.
    EXPECT_EQ (xml->getStringAttribute ("version"), "10");
    EXPECT_EQ (xml->getStringAttribute ("playRandomParts"), "1");
    EXPECT_EQ (xml->getStringAttribute ("seed"), "1337");
    // Field 3 of band 1 is written with the same string as the shared entry eq5.
    EXPECT_EQ (xml->getStringAttribute ("eqBand1_3"), xml->getStringAttribute ("eq5"));

    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* source = xml->getChildElement (0);
    const juce::StringArray expectedSource{ "path",          "bpm",        "enabled", "colourIndex",
                                            "parameterSlot", "reverse",    "gate",    "probability",
                                            "gainDb",        "pitchRange", "stretch", "repeat",
                                            "start",         "stop" };
    ASSERT_EQ (source->getNumAttributes(), expectedSource.size());
    for (int i = 0; i < expectedSource.size(); ++i)
        EXPECT_EQ (source->getAttributeName (i), expectedSource[i]);
    EXPECT_EQ (source->getStringAttribute ("path"), files[0].getFullPathName());
    EXPECT_EQ (source->getIntAttribute ("colourIndex"), 3);
    EXPECT_EQ (source->getIntAttribute ("parameterSlot"), 7);
}

TEST_F (StateRoundTrip, SavingReplacesTheBlocksContent)
{
    SlivverAudioProcessor processor;
    // The block starts as 100000 zero bytes. Saving must replace that content rather than append
    // to it, so the size shrinks and the header length matches the new size.
    juce::MemoryBlock block (100000, true);
    processor.getStateInformation (block);
    EXPECT_LT (block.getSize(), 100000u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4),
               (juce::uint32) block.getSize() - 9);
}
} // namespace
