/*
 * Feeds damaged, truncated and random state blocks to a processor holding two loaded sources and
 * non-default settings. The fixture's feed judges acceptance independently, using parseStateBlock
 * plus a check of the root type. A refused block must leave the saved state, every parameter value
 * and the colour counter exactly as they were. An accepted block is undone by restoring the
 * fixture's valid block, so every round starts from the same set-up. The tests cover hand-picked
 * malformations, a length field larger than the block, random bytes behind the real magic, and
 * random mutations of the valid block.
 */
#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "state/StateFormat.h"
#include "support/SourceFixtures.h"

#include <cstring>
#include <string>
#include <vector>

using Control = SlivverAudioProcessor::SourceControl;

namespace
{
/** A processor with two sources and non-default settings; every hostile block is
    fed to it, and a rejected block must leave it exactly as it was. */
class HostileState : public ::testing::Test
{
protected:
    // The settings differ from the defaults in gate, seed, chop size and one EQ value, so a block
    // that silently changed any of them shows in the snapshot. validBlock is captured last, after
    // all of them are set.
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto file = folder.file ("hostile" + juce::String (i) + ".wav");
            ASSERT_TRUE (slivver::testing::writeAudioFile (
                file, slivver::testing::synthesizeDrumPattern (120.0, 0.5, 22050.0, 1, i + 7), 22050.0));
            // The second source gets tempo 100 (120 minus 20), so the two sources differ in tempo
            // as well as in audio.
            ASSERT_TRUE (processor.loadSourceFileInternal (file, false, 120.0 - 20 * i, -1, -1));
        }

        processor.setSourceParameterValue (1, Control::gate, 35.0);
        processor.seedParameter->setValueNotifyingHost (processor.seedParameter->convertTo0to1 (99.0f));
        processor.chopSizeParameter->setValueNotifyingHost (
            processor.chopSizeParameter->convertTo0to1 (4.0f));
        processor.eqParameters[12]->setValueNotifyingHost (0.3f);

        processor.getStateInformation (validBlock);
    }

    // The snapshot compares three things: the serialized state, every parameter's normalized value
    // and the colour counter. A change that the state text does not carry is still caught.
    struct Snapshot
    {
        juce::MemoryBlock state;
        std::vector<float> parameters;
        int nextColour = 0;

        bool operator== (const Snapshot& other) const
        {
            return state == other.state && parameters == other.parameters && nextColour == other.nextColour;
        }
    };

    Snapshot takeSnapshot()
    {
        Snapshot s;
        processor.getStateInformation (s.state);
        for (auto* parameter : processor.getParameters())
            s.parameters.push_back (parameter->getValue());
        s.nextColour = processor.nextColourIndex;
        return s;
    }

    // The test's own rule for which blocks the processor may apply: the block must parse and its
    // root must be of type SlivverState.
    static bool acceptable (const void* data, int size)
    {
        const auto xml = slivver::state::parseStateBlock (data, size);
        return xml != nullptr && juce::ValueTree::fromXml (*xml).hasType ("SlivverState");
    }

    /** Feeds one block; a rejected block must change nothing, an accepted one is
        undone by restoring the original set-up. */
    void feed (const void* data, int size)
    {
        // An accepted block may have bound other slots, whose parameters keep their
        // values after the undo; compare against the set-up just before this block.
        const auto before = takeSnapshot();
        // The block is applied first and judged afterwards, so a refused block has already had its
        // chance to change something.
        processor.setStateInformation (data, size);

        if (acceptable (data, size))
        {
            processor.setStateInformation (validBlock.getData(), (int) validBlock.getSize());
            ++accepted;
        }
        else
        {
            // The ASSERT marks a fatal failure, which ends the round loops through
            // HasFatalFailure.
            ASSERT_TRUE (takeSnapshot() == before)
                << "a rejected block of " << size << " bytes changed the set-up";
            ++rejected;
        }
    }

    void feed (const juce::MemoryBlock& block) { feed (block.getData(), (int) block.getSize()); }

    slivver::testing::TemporaryFolder folder;
    SlivverAudioProcessor processor;
    juce::MemoryBlock validBlock;
    int accepted = 0, rejected = 0;
};

// Overwrites bytes 4 to 7 with the length in little-endian order on any host. The block is taken
// by value, so the caller's copy is untouched.
juce::MemoryBlock withLength (juce::MemoryBlock block, juce::uint32 length)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &littleEndian, 4);
    return block;
}

// Thirteen blocks are fed, and every one must be refused.
TEST_F (HostileState, MalformedBlocksAreIgnored)
{
    ASSERT_EQ (processor.getNumSources(), 2);
    const auto* valid = static_cast<const char*> (validBlock.getData());
    const int validSize = (int) validBlock.getSize();

    feed (nullptr, 100);
    // Sizes 0 and 8 contain no text behind the header, and -5 is a negative size.
    feed (valid, 0);
    feed (valid, 8);
    feed (valid, -5);

    auto otherMagic = validBlock;
    // Flipping the lowest bit of the first byte breaks the magic while the rest stays valid.
    static_cast<char*> (otherMagic.getData())[0] ^= 0x01;
    feed (otherMagic);

    feed (withLength (validBlock, 0));
    feed (withLength (validBlock, 0xffffffffu)); // reads as a negative length

    juce::MemoryBlock truncated (valid, (size_t) validSize / 2); // length field now exceeds the block
    feed (truncated);

    // The four texts are an unclosed document, something that is not XML, a foreign root element,
    // and a bare declaration.
    feed (slivver::state::stateBlockFromXmlText ("<SlivverState version=\"10\"><Source"));
    feed (slivver::state::stateBlockFromXmlText ("not xml at all"));
    feed (slivver::state::stateBlockFromXmlText ("<OtherPlugin version=\"10\"/>"));
    feed (slivver::state::stateBlockFromXmlText ("<?xml version=\"1.0\"?>"));

    // The nesting runs far past anything a saved set-up holds and must be refused.
    std::string deep ("<SlivverState>");
    for (int i = 0; i < 200000; ++i)
        deep += "<n>";
    feed (slivver::state::stateBlockFromXmlText (juce::String (deep)));

    EXPECT_EQ (rejected, 13);
    EXPECT_EQ (accepted, 0);
    EXPECT_EQ (processor.getNumSources(), 2);
}

TEST_F (HostileState, OversizedLengthFieldReadsOnlyTheBlock)
{
    const auto before = takeSnapshot();
    // The length field claims 1000 bytes more than the block holds, but the size passed is the
    // true one. The restore must neither read past it nor change the set-up.
    const auto oversized = withLength (validBlock, (juce::uint32) validBlock.getSize() + 1000);
    processor.setStateInformation (oversized.getData(), (int) oversized.getSize());
    EXPECT_TRUE (takeSnapshot() == before);
    EXPECT_EQ (processor.getNumSources(), 2);
}

TEST_F (HostileState, RandomBlocks)
{
    // A fixed seed makes every run feed the same 2000 blocks.
    juce::Random random (20261212);

    for (int round = 0; round < 2000 && !HasFatalFailure(); ++round)
    {
        // Sizes range from 0 to 399 bytes.
        juce::MemoryBlock block ((size_t) random.nextInt (400));
        random.fillBitsRandomly (block.getData(), block.getSize());

        // Half of them look like our blocks at first sight.
        if (block.getSize() >= 8 && random.nextBool())
        {
            // Only the magic is copied. The length field is either left random or set somewhere
            // from 0 to 15 bytes beyond the block size.
            std::memcpy (block.getData(), validBlock.getData(), 4);
            if (random.nextBool())
                block = withLength (block, (juce::uint32) random.nextInt ((int) block.getSize() + 16));
        }

        feed (block);
    }

    EXPECT_EQ (processor.getNumSources(), 2);
}

TEST_F (HostileState, MutatedValidBlocks)
{
    juce::Random random (4711);

    // The rounds stop at the first refused block that changed the set-up.
    for (int round = 0; round < 2000 && !HasFatalFailure(); ++round)
    {
        auto block = validBlock;
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        // One of four mutations is chosen, each applied to a fresh copy of the valid block.
        switch (random.nextInt (4))
        {
        case 0: // flip a few bytes anywhere
            // XOR with 1..255 changes each chosen byte, though the same position may be picked
            // twice.
            for (int i = 1 + random.nextInt (8); --i >= 0;)
                bytes[random.nextInt ((int) block.getSize())] ^= (juce::uint8) (1 + random.nextInt (255));
            break;

        case 1: // cut it short
            // The new size is below the original, possibly 0.
            block.setSize ((size_t) random.nextInt ((int) block.getSize()));
            break;

        case 2: // overwrite markup characters
            // Positions start at byte 8, so the header stays intact. The seven choices include the
            // literal's explicit zero byte.
            for (int i = 1 + random.nextInt (4); --i >= 0;)
                bytes[8 + random.nextInt ((int) block.getSize() - 8)] =
                    (juce::uint8) "<>\"/=&\0"[random.nextInt (7)];
            break;

        default: // insert random bytes in the text
        {
            juce::MemoryBlock insert ((size_t) 1 + (size_t) random.nextInt (16));
            random.fillBitsRandomly (insert.getData(), insert.getSize());
            // The header's length field is left as it was, so it no longer matches the text.
            block.insert (insert.getData(), insert.getSize(),
                          (size_t) (8 + random.nextInt ((int) block.getSize() - 8)));
            break;
        }
        }

        feed (block);
    }

    // At least one mutation must have been refused. Accepted ones have already been undone by
    // feed.
    EXPECT_GT (rejected, 0);
    EXPECT_EQ (processor.getNumSources(), 2);
}
} // namespace
