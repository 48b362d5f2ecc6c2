/*
 * Renders the engine offline and checks how it picks slices. One group checks that a seed and a
 * phrase decide the draws, that a second note-on acts like a retrigger request, and how note-off
 * and the all-off controllers end sound. Another checks that chop boundaries land where the host
 * grid, the free-running chop length or the source's own beat grid put them. A third checks
 * reverse, stretch, gate, repeat, source weights, sequential order and empty or zero-rate setups.
 * Most tests play an index ramp, so decoded output samples show which source positions were read.
 */
#include "support/PlaybackHarness.h"
#include "support/PlaybackSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace slivver::test;
using SourceData = SlivverAudioProcessor::SourceData;

//==============================================================================
TEST (PlaybackDeterminism, SameSeedReplaysTheSamePhraseAndAnotherSeedDiffers)
{
    auto render = [] (int seed, bool twoPhrases)
    {
        PlaybackRig rig;
        configure (rig, chopEighth);
        setParameter (rig.processor->seedParameter, (float) seed);
        // The playhead is not set to playing, so every phrase starts from the same ppq and only
        // the seed can change the draws.
        rig.playHead.ppq = 3.0; // stopped host: a fixed position
        auto settings = plainSource();
        settings.pitchRange = 12.0;
        settings.stretch = 50.0;
        settings.reverse = 50.0;
        settings.repeat = 30.0;
        addSource (*rig.processor, makeIndexRamp (200000), 48000.0, 100.0, settings);
        settings.probability = 60.0;
        // The second source adds a probability draw, so a seed also changes which source plays.
        addSource (*rig.processor, makeIndexRamp (150000), 44100.0, 0.0, settings);
        rig.prepare();

        std::vector<std::vector<float>> phrases;
        // The two phrases are rendered one after another on the same rig, so the test also checks
        // that a note-off and release fully reset the draws for the next phrase.
        for (int phrase = 0; phrase < (twoPhrases ? 2 : 1); ++phrase)
        {
            rig.clearOutput();
            rig.noteOn();
            rig.runSamples (48000 * 3);
            phrases.push_back (rig.channel());
            // The output is cleared so that 2048 samples of release follow the note-off before the
            // held-note state is checked.
            rig.noteOff();
            rig.clearOutput();
            rig.runSamples (2048);
            EXPECT_FALSE (rig.processor->notesHeld.load());
            EXPECT_EQ (rig.processor->heldNoteCount, 0);
        }
        return phrases;
    };

    const auto phrases = render (1337, true);
    ASSERT_EQ (phrases.size(), 2u);
    EXPECT_GT (rms (phrases[0].data(), (int) phrases[0].size()), 0.01);
    EXPECT_EQ (phrases[0], phrases[1]);
    // One phrase with another seed must differ from the seeded phrase. The first phrase also had
    // to be louder than 0.01 RMS, so two silent renders cannot pass as equal.
    EXPECT_NE (render (4242, false)[0], phrases[0]);
}

TEST (PlaybackDeterminism, SecondNoteOnStartsAChopWithoutReseeding)
{
    // Rig A gets a second note-on at block 30; rig B the same retrigger request
    // without a note; rig C releases and presses again (a new phrase).
    auto make = []
    {
        auto rig = std::make_unique<PlaybackRig>();
        configure (*rig, chopEighth);
        auto settings = plainSource();
        settings.pitchRange = 7.0;
        settings.repeat = 40.0;
        addSource (*rig->processor, makeIndexRamp (400000), 48000.0, 97.0, settings);
        rig->prepare();
        // noteOn runs one block itself, so with the 29 blocks that follow, each rig has played
        // exactly 30 blocks (15360 samples) when the tests diverge.
        rig->noteOn();
        for (int block = 1; block < 30; ++block)
            rig->runBlock();
        return rig;
    };

    auto a = make(), b = make(), c = make();
    // The first argument is the velocity and the second the note number, so this presses a second
    // key while the first is still held.
    a->noteOn (127, 64);
    b->processor->retriggerPending.store (true);
    // Rig B runs one block to match the block that noteOn runs on rig A, so the two rigs stay
    // sample-aligned.
    b->runBlock();
    c->noteOff();
    c->clearOutput();
    c->noteOn();
    for (auto* rig : { a.get(), b.get(), c.get() })
        rig->runSamples (48000);

    // A second note-on must render exactly as a bare retrigger request does, and it counts as a
    // second held note.
    EXPECT_EQ (a->channel(), b->channel());
    EXPECT_EQ (a->processor->heldNoteCount, 2);

    const auto starts = discontinuities (decodePositions (a->channel()), 1.0);
    // The new chop starts at the block where the second note-on arrived: 30 * 512 = 15360.
    EXPECT_TRUE (std::find (starts.begin(), starts.end(), 30 * 512) != starts.end());

    // The restarted phrase replays the beginning; the retriggered one goes on with new draws.
    const std::vector<float> aTail (a->channel().begin() + 30 * 512, a->channel().end());
    const std::vector<float> firstPhrase (a->channel().begin(), a->channel().begin() + 30 * 512);
    // Rig C's output was cleared when its new phrase began, so its first 15360 samples must match
    // rig A's first phrase sample for sample.
    EXPECT_EQ (std::vector<float> (c->channel().begin(), c->channel().begin() + 30 * 512), firstPhrase);
    EXPECT_NE (std::vector<float> (aTail.begin(), aTail.begin() + 10000),
               std::vector<float> (firstPhrase.begin(), firstPhrase.begin() + 10000));
}

TEST (PlaybackMidi, NoteOnAndOffInOneBlockStaySilentAndControllersReleaseAll)
{
    PlaybackRig rig;
    addSource (*rig.processor, makeIndexRamp (100000), 48000.0, 120.0, plainSource());
    rig.prepare();

    juce::MidiBuffer both;
    both.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    both.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    // A note-on at offset 0 and its note-off at offset 10 in one block must leave no note held and
    // the whole 512-sample block silent.
    rig.runBlock (both);
    EXPECT_FALSE (rig.processor->notesHeld.load());
    EXPECT_EQ (rms (rig.channel().data(), 512), 0.0);

    // Controller 120 (all sound off) and 123 (all notes off) must each release both held notes and
    // silence the block they arrive in.
    for (int controller : { 120, 123 })
    {
        rig.noteOn();
        rig.noteOn (127, 62);
        EXPECT_EQ (rig.processor->heldNoteCount, 2);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 0);
        rig.clearOutput();
        rig.runBlock (off);
        EXPECT_EQ (rig.processor->heldNoteCount, 0);
        EXPECT_EQ (rms (rig.channel().data(), 512), 0.0);
    }

    rig.noteOn (64);
    // Velocity maps linearly onto gain: 64 gives 64 / 127, about 0.504.
    EXPECT_FLOAT_EQ (rig.processor->velocityGain, 64.0f / 127.0f);
}

//==============================================================================
TEST (PlaybackGrid, ChopsFollowTheHostBeatGridWhilePlaying)
{
    PlaybackRig rig;
    configure (rig, chopEighth);
    rig.playHead.bpm = 120.0;
    rig.playHead.ppq = 0.3;
    rig.playHead.playing = true;
    // At 90 BPM the source's half-beat grid (16000) differs from the slice length
    // (12000), so consecutive slices never join seamlessly.
    addSource (*rig.processor, makeIndexRamp (200000), 48000.0, 90.0, plainSource());
    rig.prepare();
    rig.noteOn();
    // Two seconds is 96000 samples, so the expected boundaries run 4800, 16800, and so on up to
    // 88800: eight in all.
    rig.runSamples (48000 * 2);

    // Where floor(ppq / chopBeats) changes: from ppq 0.3 at 120 BPM, half a beat is
    // 12000 samples, so exactly at 4800 + k * 12000, whatever rounding the block
    // starts' positions carry.
    std::vector<int> expected;
    for (int boundary = 4800; boundary < (int) rig.channel().size(); boundary += 12000)
        expected.push_back (boundary);
    EXPECT_EQ (discontinuities (decodePositions (rig.channel()), 1.0), expected);
}

TEST (PlaybackGrid, FreeRunningChopsLastTheRoundedUpChopLength)
{
    PlaybackRig rig;
    configure (rig, chopEighth);
    // Free-running chop length: half a beat at 130 BPM is 48000 * 60 / 130 / 2 = 11076.92 samples,
    // which rounds up to 11077.
    rig.playHead.bpm = 130.0; // 11076.9 samples per chop
    addSource (*rig.processor, makeIndexRamp (200000), 48000.0, 97.0, plainSource());
    rig.prepare();
    rig.noteOn();
    rig.runSamples (48000 * 2);

    const auto starts = discontinuities (decodePositions (rig.channel()), 1.0);
    ASSERT_GE (starts.size(), 8u);
    for (size_t k = 0; k < starts.size(); ++k)
        EXPECT_EQ (starts[k], 11077 * (int) (k + 1)) << k;
}

TEST (PlaybackGrid, WorkedExampleSlicesOnTheSourceGrid)
{
    // "1/8" at 120 BPM and 48 kHz, a 90 BPM source at 44.1 kHz with its onset at 5 %.
    PlaybackRig rig;
    configure (rig, chopEighth);
    auto settings = plainSource();
    settings.onsetPosition = 0.05;
    addSource (*rig.processor, makeIndexRamp (441000), 44100.0, 90.0, settings);
    rig.prepare();
    rig.noteOn();
    // Eight chops of 12000 output samples each: half a beat at 120 BPM and 48 kHz.
    rig.runSamples (12000 * 8);

    const auto positions = decodePositions (rig.channel());
    for (int chop = 0; chop < 8; ++chop)
    {
        SCOPED_TRACE (chop);
        const double first = positions[(size_t) chop * 12000];
        const double last = positions[(size_t) chop * 12000 + 11999];
        // Slices start on the source's half-beat grid: half a beat at 90 BPM and 44.1 kHz is 14700
        // samples, counted from the onset at 5 % of 441000, which is 22050.
        const double steps = (first - 22050.0) / 14700.0;
        EXPECT_NEAR (steps, std::round (steps), 0.05);
        // The source is read at 44100 / 48000 = 0.91875 samples per output sample, so 11999 steps
        // span about 11024.1 source samples, just under 11025.
        EXPECT_NEAR (last - first, 11999 * 0.91875, 0.05);
        EXPECT_LT (last, first + 11025.0);
    }
}

//==============================================================================
TEST (PlaybackChoices, ReverseStretchGateAndRepeat)
{
    struct Case
    {
        const char* name;
        double reverse, stretch, gate, repeat;
    };
    const Case cases[] = { { "reverse", 100, 0, 100, 0 },
                           { "stretch", 0, 100, 100, 0 },
                           { "half gate", 0, 0, 50, 0 },
                           { "no gate", 0, 0, 0, 0 },
                           { "repeat", 0, 0, 100, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlaybackRig rig;
        configure (rig, chopEighth);
        auto settings = plainSource();
        settings.reverse = c.reverse;
        settings.stretch = c.stretch;
        settings.gate = c.gate;
        settings.repeat = c.repeat;
        addSource (*rig.processor, makeIndexRamp (200000), 48000.0, 90.0, settings);
        rig.prepare();
        rig.noteOn();

        // Slice starts are sampled once per chop. Without repeat, 12 chops must give more than 6
        // distinct starts, so the draws are still going on.
        std::set<float> sliceStarts;
        for (int chop = 0; chop < 12; ++chop)
        {
            rig.runSamples (12000);
            sliceStarts.insert (rig.processor->sliceStartFraction.load());
        }
        EXPECT_GT (sliceStarts.size(), c.repeat > 0 ? 0u : 6u) << "the draws go on";

        const auto& out = rig.channel();
        const auto positions = decodePositions (out);
        std::set<double> increments;
        for (int chop = 0; chop < 12; ++chop)
        {
            const auto begin = (size_t) chop * 12000;
            // The first step of each chop gives its read rate, rounded to one decimal before it is
            // collected.
            const double step = positions[begin + 1] - positions[begin];
            increments.insert (std::round (step * 10.0) / 10.0);

            if (c.reverse > 0)
            {
                // Backwards from the slice end: the first position is one below a grid line + 12000.
                const double steps = (positions[begin] + 1.0 - 12000.0) / 16000.0;
                EXPECT_NEAR (steps, std::round (steps), 1.0e-3);
            }
            if (c.gate == 50)
            {
                EXPECT_GT (rms (out.data() + begin, 6000), 0.0);
                // A gate of 50 keeps the first half of each 12000-sample chop (6000 samples) and
                // silences the rest.
                EXPECT_EQ (rms (out.data() + begin + 6000, 6000), 0.0);
            }
            if (c.gate == 0)
            {
                // A gate of 0 silences the whole chop.
                EXPECT_EQ (rms (out.data() + begin, 12000), 0.0);
            }
            if (c.repeat > 0)
            {
                // With repeat at 100, every chop must equal the first one sample for sample.
                EXPECT_EQ (
                    std::vector<float> (out.begin() + (long) begin, out.begin() + (long) begin + 12000),
                    std::vector<float> (out.begin(), out.begin() + 12000));
            }
        }

        if (c.reverse > 0)
        {
            EXPECT_EQ (increments, std::set<double>{ -1.0 });
        }
        else if (c.stretch > 0)
        {
            // Full stretch reads each slice at either half or double speed, and no other rate
            // turns up.
            EXPECT_EQ (increments, (std::set<double>{ 0.5, 2.0 }));
        }
        else if (c.gate > 0)
        {
            EXPECT_EQ (increments, std::set<double>{ 1.0 });
        }
    }
}

TEST (PlaybackChoices, WeightsDecideWhichSourcePlays)
{
    struct Case
    {
        double first, second;
        double expectedRatio; // first : second, or -1 for "first never"
    };
    for (const auto c : { Case{ 0.0, 100.0, -1.0 }, Case{ 75.0, 25.0, 3.0 } })
    {
        PlaybackRig rig;
        configure (rig, chopEighth);
        // At 480 BPM half a beat is 3000 samples, so the 800 chops rendered take 2.4 million
        // samples.
        rig.playHead.bpm = 480.0; // 3000-sample chops
        auto settings = plainSource();
        settings.probability = c.first;
        addSource (*rig.processor, makeIndexRamp (100000), 48000.0, 480.0, settings);
        settings.probability = c.second;
        addSource (*rig.processor,
                   makeAudio (1, 100000, [] (int, int i) { return (float) (-(i + 1) * 1.0e-5); }), 48000.0,
                   480.0, settings);
        rig.prepare();
        rig.noteOn();
        rig.runSamples (3000 * 800);

        int firstCount = 0, secondCount = 0;
        for (size_t chop = 0; chop < 800; ++chop)
            (rig.channel()[chop * 3000 + 10] > 0.0f ? firstCount : secondCount) += 1;

        if (c.expectedRatio < 0)
        {
            EXPECT_EQ (firstCount, 0);
        }
        else
        {
            // With weights 75 and 25, the counts over 800 chops must come within 0.5 of a 3 : 1
            // ratio.
            EXPECT_NEAR ((double) firstCount / secondCount, c.expectedRatio, 0.5);
        }
    }
}

TEST (PlaybackChoices, SequentialModeAlternatesTwoSourcesAndRepeatsOne)
{
    for (int numSources : { 1, 2 })
    {
        PlaybackRig rig;
        // A value of 0 turns random choice off, so sources play one after another from their
        // start.
        setParameter (rig.processor->playRandomPartsParameter, 0.0f);
        addSource (*rig.processor, makeIndexRamp (4800), 48000.0, 120.0, plainSource());
        if (numSources == 2)
            addSource (*rig.processor,
                       makeAudio (1, 4800, [] (int, int i) { return (float) (-(i + 1) * 1.0e-5); }), 48000.0,
                       120.0, plainSource());
        rig.prepare();
        rig.noteOn();
        rig.runSamples (4799 * 10);

        // Each source plays from 0 to its last interpolable sample, 4799 samples.
        int previousSign = 0;
        for (int segment = 0; segment < 10; ++segment)
        {
            // Each segment is probed at its middle, sample 2400. With two sources the sign flips
            // every segment, and with one it stays positive.
            const float probe = rig.channel()[(size_t) segment * 4799 + 2400];
            const int sign = probe > 0.0f ? 1 : -1;
            if (numSources == 2 && segment > 0)
            {
                EXPECT_NE (sign, previousSign) << segment;
            }
            if (numSources == 1)
            {
                EXPECT_EQ (sign, 1);
            }
            previousSign = sign;
        }
    }
}

TEST (PlaybackChoices, NoSourcesIsSilenceWhileTheNoteIsHeld)
{
    PlaybackRig rig;
    rig.prepare();
    rig.noteOn();
    rig.runSamples (48000);
    EXPECT_TRUE (rig.processor->notesHeld.load());
    // With no sources the note is still held, but no source is marked as playing (-1) and the
    // output stays at zero.
    EXPECT_EQ (rig.processor->playingSourceIndex.load(), -1);
    EXPECT_EQ (rms (rig.channel().data(), (int) rig.channel().size()), 0.0);
}

TEST (PlaybackChoices, SampleRateZeroProducesNothing)
{
    // Preparing at a rate of 0 must not let a note be held or any sample sound.
    PlaybackRig rig (0.0);
    addSource (*rig.processor, makeIndexRamp (48000), 48000.0, 120.0, plainSource());
    rig.prepare();
    rig.noteOn();
    rig.runSamples (4096);
    EXPECT_FALSE (rig.processor->notesHeld.load());
    EXPECT_EQ (rms (rig.channel().data(), (int) rig.channel().size()), 0.0);
}

TEST (PlaybackChoices, LastSliceCanRepeatAfterEveryProbabilityFallsToZero)
{
    PlaybackRig rig;
    configure (rig, chopEighth);
    auto settings = plainSource();
    settings.repeat = 100.0;
    addSource (*rig.processor, makeIndexRamp (200000), 48000.0, 90.0, settings);
    rig.prepare();
    rig.noteOn();
    // 11488 samples is one block short of the first chop's end, so the probability change lands
    // while the first slice is still playing.
    rig.runSamples (12000 - 512);

    // The listener updates the record; the engine no longer chooses the source but
    // its last slice keeps repeating, because the repeat check ignores probability.
    setParameter (rig.processor->sourceParameters[0][(int) SlivverAudioProcessor::SourceControl::probability],
                  0.0f);
    rig.runSamples (12000 * 4);

    const auto& out = rig.channel();
    const std::vector<float> first (out.begin(), out.begin() + 12000);
    for (int chop = 1; chop < 4; ++chop)
        EXPECT_EQ (std::vector<float> (out.begin() + chop * 12000, out.begin() + (chop + 1) * 12000), first)
            << chop;
    // Source 0 still counts as playing although its probability is 0, because it is playing its
    // repeats.
    EXPECT_EQ (rig.processor->playingSourceIndex.load(), 0);

    // Once repeats stop too, nothing can be chosen: silence, and no playing source.
    setParameter (rig.processor->sourceParameters[0][(int) SlivverAudioProcessor::SourceControl::repeat],
                  0.0f);
    rig.clearOutput();
    rig.runSamples (12000 * 2);
    EXPECT_EQ (rms (rig.channel().data() + 12000, 12000), 0.0);
    EXPECT_EQ (rig.processor->playingSourceIndex.load(), -1);
}
