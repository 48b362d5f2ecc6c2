#include "support/PlaybackHarness.h"
#include "support/PlaybackSignals.h"

#include <gtest/gtest.h>

// The stereo path through the pitch shifter: its latency, its independence from the
// host's block size, its reset at a new phrase and the pitch of every chop.
using namespace slivver::test;

namespace
{
constexpr double rate = 48000.0;

/** Two busy sources (transposition, stretch, repeats, reverse) with short gates, so
    the shifter sees pitch changes and silences both short and long. */
void addBusySources (SlivverAudioProcessor& processor)
{
    auto settings = busyShifterSource();
    settings.reverse = 30.0;
    settings.gate = 35.0;
    addSource (processor, makeSineAudio (220.0, 44100.0, 44100 * 8, 2), 44100.0, 100.0, settings);
    settings.gate = 100.0;
    addSource (
        processor,
        makeAudio (1, 48000 * 6,
                   [] (int, int i)
                   { return 0.3f * (float) std::sin (i * 0.047) + 0.2f * (float) std::sin (i * 0.0131); }),
        48000.0, 126.0, settings);
}

struct Render
{
    std::vector<float> left, right;
    int latency = 0;
};

/** Renders `seconds` from a note-on at the transport's start (with a second phrase
    from 60 % of the way), announcing one block size and sending blocks of another. */
Render renderStereo (int announcedBlock, int sentBlock, bool offline, int chopDivision, double seconds = 6.0)
{
    PlaybackRig rig (rate, announcedBlock, 2);
    auto& processor = *rig.processor;
    processor.setNonRealtime (offline);
    configure (rig, chopDivision, true);
    addBusySources (processor);
    rig.playHead.ppq = 0.0;
    rig.playHead.playing = true;
    rig.prepare();

    const int total = (int) (seconds * rate);
    const int phraseEnd = total * 6 / 10, secondPhrase = phraseEnd + 5000;
    juce::MidiBuffer noteOn, noteOff;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // Note events go at block starts, so the blocks are cut there in every run.
    for (int done = 0; done < total;)
    {
        const int nextEvent = done < phraseEnd ? phraseEnd : done < secondPhrase ? secondPhrase : total;
        const int n = std::min ({ sentBlock, total - done, std::max (1, nextEvent - done) });
        rig.runBlock (done == 0 || done == secondPhrase ? noteOn
                      : done == phraseEnd               ? noteOff
                                                        : juce::MidiBuffer{},
                      n);
        done += n;
    }
    return { rig.channel (0), rig.channel (1), processor.getLatencySamples() };
}
} // namespace

TEST (PlaybackShifter, ReportsTheShifterLatencyAtEveryRate)
{
    struct Case
    {
        double rate;
        int latency;
    };
    for (const auto& c : { Case{ 22050.0, 1323 }, Case{ 44100.0, 2646 }, Case{ 48000.0, 2880 },
                           Case{ 96000.0, 5760 }, Case{ 192000.0, 11520 } })
        for (const bool offline : { false, true })
            for (const int announced : { 64, 512, 8192 })
            {
                SlivverAudioProcessor processor;
                processor.setNonRealtime (offline);
                processor.prepareToPlay (c.rate, announced);
                EXPECT_EQ (processor.getLatencySamples(), c.latency)
                    << c.rate << " Hz, block " << announced << (offline ? ", offline" : "");
                EXPECT_EQ (processor.analysisTaps.getColourDelaySamples(), c.latency);
            }
}

TEST (PlaybackShifter, StereoOutputIsTheSameAtEveryBlockSizeInEveryRun)
{
    // 1/8 chops change the pitch often; 1/2 chops with 35 % gates leave gaps longer
    // than the shifter waits before it stops analysing silence.
    for (const int chop : { chopEighth, 2 })
    {
        SCOPED_TRACE ("chop division " + std::to_string (chop));
        const auto reference = renderStereo (512, 512, true, chop);
        ASSERT_EQ (reference.latency, 2880);
        ASSERT_GT (rms (reference.left.data() + 10000, 100000), 0.02);

        struct Case
        {
            int announced, sent;
            bool offline;
        };
        for (const auto& c : { Case{ 512, 512, true }, Case{ 64, 64, true }, Case{ 100, 100, true },
                               Case{ 4096, 4096, true }, Case{ 8192, 8192, true }, Case{ 64, 64, false },
                               Case{ 8192, 512, false }, Case{ 256, 100, false } })
        {
            SCOPED_TRACE (std::to_string (c.announced) + " announced, " + std::to_string (c.sent) + " sent" +
                          (c.offline ? ", offline" : ", real time"));
            const auto run = renderStereo (c.announced, c.sent, c.offline, chop);
            EXPECT_EQ (run.latency, reference.latency);
            ASSERT_EQ (run.left.size(), reference.left.size());
            for (size_t i = 0; i < run.left.size(); ++i)
            {
                ASSERT_EQ (run.left[i], reference.left[i]) << "sample " << i;
                ASSERT_EQ (run.right[i], reference.right[i]) << "sample " << i;
            }
        }
    }
}

TEST (PlaybackShifter, ANewPhraseStartsFromACleanShifter)
{
    // Without a transport the chops start at the note, so a second phrase plays the
    // first one's pattern again; the shifter's reset keeps the first phrase's tail
    // (still inside the shifter when the note ended) out of it.
    enum class Run
    {
        fresh,
        secondPhrase,
        firstPhraseHeldOn
    };
    auto play = [] (Run run)
    {
        PlaybackRig rig (rate, 512, 2);
        configure (rig, chopEighth, true);
        addBusySources (*rig.processor);
        rig.prepare();
        if (run != Run::fresh)
        {
            rig.noteOn();
            rig.runSamples (48000 + 1536);
            if (run == Run::firstPhraseHeldOn)
            {
                // What the shifter still held when the note would have ended.
                rig.clearOutput();
                rig.runSamples (2880);
                return rig.channel (0);
            }
            rig.noteOff();
            rig.runSamples (4096);
            rig.clearOutput();
        }
        rig.noteOn();
        rig.runSamples (72000);
        return rig.channel (0);
    };
    const auto fresh = play (Run::fresh);
    const auto second = play (Run::secondPhrase);
    const auto tail = play (Run::firstPhraseHeldOn);
    ASSERT_GT (rms (fresh.data() + 4000, 60000), 0.02);
    ASSERT_GT (rms (tail.data(), 2880), 0.01) << "a tail that would show if it leaked";
    EXPECT_EQ (second, fresh);
}

TEST (PlaybackShifter, EveryChopSoundsAtItsExpectedPitch)
{
    // A 440 Hz sine source, 1/2 chops (a second each at 120 BPM), an octave of random
    // transposition and half of the slices at half or double speed. Each chop's
    // frequency in the stereo output, a latency later, is 440 Hz times its speed
    // and its transposition.
    constexpr int chopSamples = 24000;
    PlaybackRig rig (rate, 500, 2);
    configure (rig, 2);
    auto settings = plainSource();
    settings.pitchRange = 12.0;
    settings.stretch = 50.0;
    addSource (*rig.processor, makeSineAudio (440.0, rate, (int) rate * 20), rate, 120.0, settings);
    rig.playHead.ppq = 0.0;
    rig.playHead.playing = true;
    rig.prepare();
    const int latency = rig.processor->getLatencySamples();

    constexpr int chops = 12;
    std::vector<double> expectedHz, speeds;
    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    for (int block = 0; block * 500 < chops * chopSamples + latency + 500; ++block)
    {
        rig.runBlock (block == 0 ? noteOn : juce::MidiBuffer{});
        // The block that ends halfway through a chop tells what that chop plays.
        if ((block + 1) * 500 % chopSamples == chopSamples / 2 && (int) expectedHz.size() < chops)
        {
            expectedHz.push_back (440.0 * rig.processor->readIncrement * rig.processor->pitchRatio);
            speeds.push_back (rig.processor->readIncrement);
        }
    }
    ASSERT_EQ ((int) expectedHz.size(), chops);

    int transposed = 0, stretched = 0;
    for (int chop = 0; chop < chops; ++chop)
    {
        const double expected = expectedHz[(size_t) chop];
        const int start = latency + chop * chopSamples + 4000;
        const double hz = dominantFrequency (rig.channel (0).data() + start, 16384, rate, 80.0, 2400.0);
        EXPECT_NEAR (hz, expected, expected * 0.01) << "chop " << chop;
        transposed += std::abs (expected - 440.0) > 1.0 ? 1 : 0;
        stretched += speeds[(size_t) chop] != 1.0 ? 1 : 0;
    }
    EXPECT_GE (transposed, chops / 2) << "the test must exercise transposition";
    EXPECT_GE (stretched, 2) << "and half and double speed";
}
