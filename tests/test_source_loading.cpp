/*
 * Checks that a file loaded into the processor is decoded at its own rate and channel count, and
 * that a refused file leaves no trace. It also checks how loads hand out colours and parameter
 * slots, and what analysis results land in a slot's parameters. The fixture owns a temporary
 * folder and one processor. It writes sine loops and calls loadSourceFileInternal directly,
 * reading loadedSources under sourcesLock. ProcessorSnapshot records the lists, the colour counter
 * and every parameter value, so expectRefused can compare before and after a load. Sources are
 * addressed by load order, so indexes in each test follow its successful loads.
 */
#include "engine/SlivverAudioProcessor.h"
#include "sources/AudioFileDecoding.h"
#include "sources/SourceAnalysis.h"
#include "support/SourceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace fixtures = slivver::testing;
using Processor = SlivverAudioProcessor;

namespace
{
/** Everything a failed load must leave as it was. */
struct ProcessorSnapshot
{
    // Kept in list order, so a reordered list or a moved slot counts as a change.
    std::vector<juce::String> paths;
    std::vector<int> slots;
    int nextColour = 0;
    // One normalised value per processor parameter, in getParameters order.
    std::vector<float> parameterValues;

    // Copies under sourcesLock. Every snapshot also checks that sources and loadedSources have the
    // same length and the same path at each index.
    static ProcessorSnapshot of (Processor& p)
    {
        ProcessorSnapshot s;
        const juce::ScopedLock lock (p.sourcesLock);
        EXPECT_EQ (p.sources.size(), p.loadedSources.size());
        for (size_t i = 0; i < p.sources.size(); ++i)
        {
            s.paths.push_back (p.sources[i].path);
            s.slots.push_back (p.sources[i].parameterSlot);
            EXPECT_EQ (p.loadedSources[i].path, p.sources[i].path);
        }
        s.nextColour = p.nextColourIndex;
        for (auto* parameter : p.getParameters())
            s.parameterValues.push_back (parameter->getValue());
        return s;
    }

    // Compares floats exactly, because a refused load may not touch any parameter at all.
    bool operator== (const ProcessorSnapshot& o) const
    {
        return paths == o.paths && slots == o.slots && nextColour == o.nextColour &&
               parameterValues == o.parameterValues;
    }
};

class SourceLoading : public ::testing::Test
{
protected:
    // Declared before processor, so it is destroyed after the processor.
    fixtures::TemporaryFolder temp;
    Processor processor;

    // With the defaults this is 0.5 s of 220 Hz at 44.1 kHz, 16-bit stereo. A failed write is only
    // an EXPECT, so the test goes on and a later load finds no file.
    juce::File writeLoop (const juce::String& name, double seconds = 0.5, double rate = 44100.0,
                          int channels = 2, int bits = 16)
    {
        auto file = temp.file (name);
        EXPECT_TRUE (
            fixtures::writeAudioFile (file, fixtures::makeSine (220.0, seconds, rate, channels), rate, bits));
        return file;
    }

    // Passes false where expectRefused passes true. Colour -1 and slot -1 take the next colour and
    // the lowest free slot, as ColourAndSlotRules shows.
    bool load (const juce::File& file, int colour = -1, int slot = -1, double bpm = 0.0)
    {
        return processor.loadSourceFileInternal (file, false, bpm, colour, slot);
    }

    // Returns a copy taken under the lock; at() throws for an index past the end.
    Processor::LoadedSource loadedAt (int index)
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        return processor.loadedSources.at ((size_t) index);
    }

    // Converts the normalised value back to the control's own units, such as a tempo of 97.5.
    float parameterValue (int slot, Processor::SourceControl control)
    {
        auto* parameter = processor.sourceParameters[slot][(int) control];
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** Loads `file` and expects it to be refused with nothing changed. */
    void expectRefused (const juce::File& file, const char* why)
    {
        // The flag is cleared first, so the check after the load sees only what this load sets.
        const auto before = ProcessorSnapshot::of (processor);
        processor.retriggerPending.store (false);
        EXPECT_FALSE (processor.loadSourceFileInternal (file, true, 0.0, -1, -1)) << why;
        EXPECT_TRUE (ProcessorSnapshot::of (processor) == before) << why;
        EXPECT_FALSE (processor.retriggerPending.load()) << why;
    }
};

// tolerance is the largest allowed per-sample error. One 16-bit step is 1/32768, about 3.05e-5,
// under 1e-4. One 24-bit step is 1/8388608, about 1.2e-7, under 1e-6.
struct FormatCase
{
    const char* name;
    double rate;
    int channels;
    int bits;
    double tolerance;
};
} // namespace

TEST_F (SourceLoading, DecodesEveryAcceptedFormatAtItsOwnRateAndChannelCount)
{
    // Upper-case extensions are included, so the accepted extensions must match in any letter
    // case.
    const FormatCase cases[] = {
        { "mono16.wav", 44100.0, 1, 16, 1.0e-4 },  { "stereo16.wav", 44100.0, 2, 16, 1.0e-4 },
        { "mono24.wav", 48000.0, 1, 24, 1.0e-6 },  { "stereo24.wav", 48000.0, 2, 24, 1.0e-6 },
        { "four.wav", 44100.0, 4, 16, 1.0e-4 },    { "loop.aif", 44100.0, 2, 16, 1.0e-4 },
        { "loop.aiff", 48000.0, 1, 24, 1.0e-6 },   { "loop.flac", 44100.0, 2, 16, 1.0e-4 },
        { "loop24.flac", 48000.0, 1, 24, 1.0e-6 }, { "UPPER.WAV", 44100.0, 2, 16, 1.0e-4 },
        { "UPPER.AIFF", 44100.0, 1, 16, 1.0e-4 },  { "UPPER.FLAC", 48000.0, 2, 16, 1.0e-4 },
    };

    // Each case adds exactly one source, so index follows the position in the source list.
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto original = fixtures::makeSine (330.0, 0.25, c.rate, c.channels, 0.7f);
        const auto file = temp.file (c.name);
        ASSERT_TRUE (fixtures::writeAudioFile (file, original, c.rate, c.bits));
        ASSERT_TRUE (load (file));

        const auto source = processor.getSource (index);
        const auto loaded = loadedAt (index++);
        EXPECT_EQ (source.path, file.getFullPathName());
        EXPECT_EQ (loaded.path, file.getFullPathName());
        EXPECT_EQ (loaded.sampleRate, c.rate);
        // A direct load builds no tempo-synced copy.
        EXPECT_EQ (loaded.syncedBuffer, nullptr);
        EXPECT_EQ (loaded.syncedBpm, 0.0);
        ASSERT_NE (loaded.buffer, nullptr);
        ASSERT_EQ (loaded.buffer->getNumChannels(), c.channels);
        ASSERT_EQ (loaded.buffer->getNumSamples(), original.getNumSamples());
        EXPECT_DOUBLE_EQ (source.durationSeconds, original.getNumSamples() / c.rate);
        // The overview has 8192 values whatever the file's length.
        EXPECT_EQ (source.waveform.size(), 8192u);

        // The largest absolute difference over all channels and samples.
        float worst = 0.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int n = 0; n < original.getNumSamples(); ++n)
                worst = std::max (worst,
                                  std::abs (loaded.buffer->getSample (ch, n) - original.getSample (ch, n)));
        EXPECT_LT (worst, c.tolerance);
    }
}

TEST_F (SourceLoading, DecodesMp3EncodedByLame)
{
    // 1 s at 44.1 kHz is 44100 frames, the length the decoded MP3 must keep.
    const auto wav = writeLoop ("for_mp3.wav", 1.0, 44100.0, 2);
    const auto mp3 = temp.file ("loop.mp3");
    ASSERT_TRUE (fixtures::encodeMp3 (wav, mp3)) << "the lame encoder is needed for this test";
    const auto upper = temp.file ("LOUD.MP3");
    // The same bytes under another name load again, because duplicates are found by path and not
    // by content.
    ASSERT_TRUE (mp3.copyFileTo (upper));

    for (const auto& file : { mp3, upper })
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE (load (file));
        // The last index, since each pass adds one source.
        const auto loaded = loadedAt (processor.getNumSources() - 1);
        EXPECT_EQ (loaded.sampleRate, 44100.0);
        ASSERT_EQ (loaded.buffer->getNumChannels(), 2);
        // The encoder's header says how much it padded: the loop keeps its length.
        EXPECT_EQ (loaded.buffer->getNumSamples(), 44100);
        EXPECT_GT (loaded.buffer->getMagnitude (0, loaded.buffer->getNumSamples()), 0.3f);
    }
}

TEST_F (SourceLoading, RefusesInTheStatedOrderAndChangesNothing)
{
    // One source is loaded first, so every refusal below is checked against a non-empty list.
    const auto first = writeLoop ("first.wav");
    ASSERT_TRUE (load (first));

    // Each refusal must return false, leave the snapshot equal and leave retriggerPending unset.
    expectRefused (juce::File(), "empty path");
    expectRefused (temp.file ("missing.wav"), "nothing at the path");

    // A directory named like a WAV file.
    const auto directory = temp.file ("folder.wav");
    ASSERT_TRUE (directory.createDirectory());
    expectRefused (directory, "a directory");

    const auto ogg = temp.file ("loop.ogg");
    ASSERT_TRUE (fixtures::writeAudioFile (ogg, fixtures::makeSine (220.0, 0.5, 44100.0, 2), 44100.0));
    ASSERT_GT (ogg.getSize(), 0);
    expectRefused (ogg, "an Ogg-Vorbis file");

    // Both names exist on a case-sensitive file system; the second one is refused as
    // the same path.
    const auto otherCase = writeLoop ("FIRST.wav");
    expectRefused (otherCase, "the same path in other letter case");

    const auto text = temp.file ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("these are not samples, just a few words of text"));
    // A .wav extension with text inside is refused when decoding fails.
    expectRefused (text, "a .wav that is not audio");

    const auto empty = temp.file ("empty.wav");
    // A valid file with zero samples.
    ASSERT_TRUE (fixtures::writeAudioFile (empty, juce::AudioBuffer<float> (2, 0), 44100.0));
    expectRefused (empty, "no samples");

    // Starts at 1 because one source is already loaded. The assert after it shows maxSources is
    // 32.
    for (int i = 1; i < Processor::maxSources; ++i)
        ASSERT_TRUE (load (writeLoop ("fill" + juce::String (i) + ".wav", 0.05))) << i;
    ASSERT_EQ (processor.getNumSources(), 32);
    expectRefused (writeLoop ("thirty_third.wav", 0.05), "a 33rd source");
    // Not audio and a full list: whichever check refuses it, nothing may change.
    expectRefused (text, "not audio, with the list full");
}

TEST_F (SourceLoading, ColourAndSlotRules)
{
    // Three default loads take colours 0 to 2 and slots 0 to 2, and the counter reaches 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (load (writeLoop ("c" + juce::String (i) + ".wav", 0.05)));
    EXPECT_EQ (processor.nextColourIndex, 3);
    EXPECT_EQ (processor.getSource (2).colourIndex, 2);
    EXPECT_EQ (processor.getSource (2).parameterSlot, 2);

    // A requested colour 7 and a free slot 5 are honoured, and the counter moves past the colour
    // to 8.
    ASSERT_TRUE (load (writeLoop ("restored.wav", 0.05), 7, 5));
    EXPECT_EQ (processor.getSource (3).colourIndex, 7);
    EXPECT_EQ (processor.getSource (3).parameterSlot, 5);
    EXPECT_EQ (processor.nextColourIndex, 8);

    // The default colour is 8. The counter then reaches 9.
    ASSERT_TRUE (load (writeLoop ("next.wav", 0.05), -1, 5));
    EXPECT_EQ (processor.getSource (4).colourIndex, 8);
    EXPECT_EQ (processor.getSource (4).parameterSlot, 3); // 5 is taken: lowest free

    // Slots 0 to 3 and 5 are taken, so slot 4 is the lowest free one. A colour below the counter
    // is used but leaves the counter at 9.
    ASSERT_TRUE (load (writeLoop ("low.wav", 0.05), 1, 40)); // out of range: lowest free
    EXPECT_EQ (processor.getSource (5).parameterSlot, 4);
    EXPECT_EQ (processor.getSource (5).colourIndex, 1);
    EXPECT_EQ (processor.nextColourIndex, 9);

    // Removing index 0 shifts the rest down, so the next load lands at index 5 again.
    processor.removeSource (0);
    ASSERT_TRUE (load (writeLoop ("reuse.wav", 0.05)));
    EXPECT_EQ (processor.getSource (5).parameterSlot, 0); // freed by the removal
    EXPECT_EQ (processor.getSource (5).colourIndex, 9);   // colours are never handed back
}

TEST_F (SourceLoading, WritesTheRecordIntoItsSlotsParameters)
{
    // 1 s of stereo audio. Clearing the first 22050 samples leaves half a second of silence.
    auto audio = fixtures::makeSine (220.0, 1.0, 44100.0, 2);
    audio.clear (0, 22050); // sound starts at 0.5 s
    const auto file = temp.file ("late.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (file, audio, 44100.0));

    // Cleared so the check after the load shows that the load sets it.
    processor.retriggerPending.store (false);
    ASSERT_TRUE (load (file, -1, 6, 97.5));
    const auto source = processor.getSource (0);
    EXPECT_EQ (source.bpm, 97.5);
    EXPECT_EQ (loadedAt (0).bpm, 97.5);
    // The onset is found at 22050 of 44100 samples, and the start marker is placed on it.
    EXPECT_DOUBLE_EQ (source.onsetPosition, 0.5);
    EXPECT_EQ (source.start, source.onsetPosition);
    EXPECT_EQ (source.stop, 1.0);
    EXPECT_TRUE (processor.retriggerPending.load());

    using C = Processor::SourceControl;
    EXPECT_NEAR (parameterValue (6, C::bpm), 97.5f, 0.01f);
    // The loose tolerances allow for quantisation of the parameter values.
    EXPECT_NEAR (parameterValue (6, C::start), 0.5f, 1.0e-4f);
    EXPECT_EQ (parameterValue (6, C::stop), 1.0f);
    // Gate and enabled get their defaults of 100 and 1.
    EXPECT_EQ (parameterValue (6, C::gate), 100.0f);
    EXPECT_EQ (parameterValue (6, C::enabled), 1.0f);

    // Without detection and without a tempo the source stays unset.
    ASSERT_TRUE (load (writeLoop ("untimed.wav", 4.0)));
    EXPECT_EQ (processor.getSource (1).bpm, 0.0);
}

TEST_F (SourceLoading, EditorLoadDetectsTempoAndClearsTheSync)
{
    // Ten seconds of a drum pattern at 128 BPM.
    const auto file = temp.file ("beat.wav");
    ASSERT_TRUE (
        fixtures::writeAudioFile (file, fixtures::synthesizeDrumPattern (128.0, 10.0, 44100.0), 44100.0));

    // Set beforehand, so the load's reset of both is visible.
    processor.syncTargetBpm.store (120.0);
    processor.sliceActive.store (true);
    ASSERT_TRUE (processor.loadSourceFile (file));
    EXPECT_EQ (processor.getSource (0).bpm, 128.0);
    EXPECT_EQ (processor.syncTargetBpm.load(), 0.0);
    EXPECT_FALSE (processor.sliceActive.load());

    processor.syncTargetBpm.store (120.0);
    // A second load of the same path is refused, and the reset happens only on a successful load,
    // so 120 stays.
    EXPECT_FALSE (processor.loadSourceFile (file)); // already loaded: nothing changes
    EXPECT_EQ (processor.syncTargetBpm.load(), 120.0);
}

TEST_F (SourceLoading, SilentFileHasZeroOverviewAndOnset)
{
    // One second of zeros.
    juce::AudioBuffer<float> silence (2, 44100);
    silence.clear();
    const auto file = temp.file ("silence.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (file, silence, 44100.0));
    ASSERT_TRUE (load (file));

    const auto source = processor.getSource (0);
    ASSERT_EQ (source.waveform.size(), 8192u);
    for (float value : source.waveform)
        ASSERT_EQ (value, 0.0f);
    // With no sound the onset stays 0, and the start marker stays with it.
    EXPECT_EQ (source.onsetPosition, 0.0);
    EXPECT_EQ (source.start, 0.0);
}
