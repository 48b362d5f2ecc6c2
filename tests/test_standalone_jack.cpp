/*
 * Checks the JACK pieces of the standalone app against scripted inputs. Raw jack_position_t values
 * go through toPosition. A ScriptedTransport stands in for the external transport, first behind
 * StandaloneTransport and then behind the performance strip. Queued MIDI bytes pass through
 * deliverQueuedMessages into a MidiMessageCollector. Every case runs without a JACK server, and
 * the last test makes sure libjack neither finds nor starts one.
 */
#include <gtest/gtest.h>

#include "standalone/JackMidiAndTransport.h"
#include "standalone/PerformanceStrip.h"
#include "standalone/StandaloneTransport.h"

#include <cstdlib>

// The Standalone app's JACK parts that need no server: JACK transport positions
// turned into the play head's, the app's transport giving way to an external one and
// taking over again, and MIDI events queued as the JACK thread queues them and handed
// to the player's collector. The app on a real JACK server is checked by
// tests/standalone/check_jack.sh.

namespace
{
using slivver::standalone::ExternalTransport;
using slivver::standalone::JackMidiAndTransport;
using slivver::standalone::PerformanceStrip;
using slivver::standalone::StandaloneTransport;

// Fills a BBT position at frame 96000 of a 48 kHz stream, with 1920 ticks a beat, so tick 960 is
// half a beat. Bars and beats count from 1.
jack_position_t bbt (double bpm, int bar, int beat, int tick, float beatsPerBar, float beatType)
{
    jack_position_t position{};
    position.valid = JackPositionBBT;
    position.frame = 96000;
    position.frame_rate = 48000;
    position.beats_per_minute = bpm;
    position.bar = bar;
    position.beat = beat;
    position.tick = tick;
    position.ticks_per_beat = 1920.0;
    position.beats_per_bar = beatsPerBar;
    position.beat_type = beatType;
    return position;
}

struct PositionCase
{
    const char* name;
    jack_position_t jack;
    jack_transport_state_t state;
    bool known;
    double bpm, ppq, barStart;
    juce::int64 barCount;
    int beatsPerBar, beatUnit;
    bool playing;
};

TEST (JackTransportPosition, BarBeatAndTickBecomeQuarterNotes)
{
    auto noBbt = bbt (97.0, 3, 2, 960, 4.0f, 4.0f);
    noBbt.valid = (jack_position_bits_t) 0;

    // In 4/4, bar 3, beat 2, tick 960 gives 2 * 4 + 1 + 0.5 = 9.5 quarter notes, with the bar
    // starting at 8. In 6/8 each beat is an eighth note: 120 eighths a minute is 60 quarters, and
    // bar 2, beat 4 gives 3 + 1.5 = 4.5 quarter notes from a bar start of 3. The last four cases
    // are refused for lacking BBT, tempo, a bar number or beats in a bar.
    const PositionCase cases[] = {
        { "4/4 at 97, bar 3 beat 2 and a half, rolling", bbt (97.0, 3, 2, 960, 4.0f, 4.0f),
          JackTransportRolling, true, 97.0, 9.5, 8.0, 2, 4, 4, true },
        { "the first beat, stopped", bbt (120.0, 1, 1, 0, 4.0f, 4.0f), JackTransportStopped, true, 120.0, 0.0,
          0.0, 0, 4, 4, false },
        { "starting is not yet playing", bbt (120.0, 2, 1, 0, 4.0f, 4.0f), JackTransportStarting, true, 120.0,
          4.0, 4.0, 1, 4, 4, false },
        { "6/8: eighth-note beats at 120 are 60 quarter notes a minute", bbt (120.0, 2, 4, 0, 6.0f, 8.0f),
          JackTransportRolling, true, 60.0, 4.5, 3.0, 1, 6, 8, true },
        { "no bar, beat and tick published", noBbt, JackTransportRolling, false, 0, 0, 0, 0, 0, 0, false },
        { "no tempo", bbt (0.0, 1, 1, 0, 4.0f, 4.0f), JackTransportRolling, false, 0, 0, 0, 0, 0, 0, false },
        { "bar 0", bbt (120.0, 0, 1, 0, 4.0f, 4.0f), JackTransportRolling, false, 0, 0, 0, 0, 0, 0, false },
        { "no beats in a bar", bbt (120.0, 1, 1, 0, 0.0f, 4.0f), JackTransportRolling, false, 0, 0, 0, 0, 0,
          0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ExternalTransport::Position position;
        // For refused cases only the return value is checked; the position's fields are not looked
        // at.
        ASSERT_EQ (JackMidiAndTransport::toPosition (c.jack, c.state, position), c.known);
        if (!c.known)
            continue;
        EXPECT_DOUBLE_EQ (position.bpm, c.bpm);
        EXPECT_DOUBLE_EQ (position.ppqPosition, c.ppq);
        EXPECT_DOUBLE_EQ (position.ppqOfLastBarStart, c.barStart);
        EXPECT_EQ (position.barCount, c.barCount);
        EXPECT_EQ (position.beatsPerBar, c.beatsPerBar);
        EXPECT_EQ (position.beatUnit, c.beatUnit);
        EXPECT_EQ (position.playing, c.playing);
        EXPECT_EQ (position.timeInSamples, 96000);
        EXPECT_DOUBLE_EQ (position.sampleRate, 48000.0);
    }
}

/** An external transport whose position the test sets. */
class ScriptedTransport : public ExternalTransport
{
public:
    bool readPosition (Position& out) const noexcept override
    {
        // Returning false makes this transport look as if nothing is publishing, which lets
        // StandaloneTransport fall back to its own position.
        if (!publishing)
            return false;
        out = position;
        return true;
    }
    // A play or stop request only flips the scripted playing flag, so tests can see which
    // transport received it.
    void requestRolling (bool shouldRoll) noexcept override { position.playing = shouldRoll; }

    bool publishing = false;
    Position position;
};

TEST (StandaloneTransportFollowing, AnExternalTransportLeadsWhileItPublishesAndThenHandsBack)
{
    StandaloneTransport transport;
    transport.setTempo (120.0);
    transport.play();
    // At 120 BPM a beat lasts 0.5 s, which is 24000 samples at 48 kHz.
    transport.advance (24000, 48000.0); // one beat at 120
    ASSERT_DOUBLE_EQ (transport.getPpqPosition(), 1.0);

    ScriptedTransport jack;
    jack.position.bpm = 97.0;
    jack.position.ppqPosition = 37.25;
    jack.position.ppqOfLastBarStart = 36.0;
    jack.position.barCount = 9;
    jack.position.playing = true;
    // Setting an external transport alone does not hand over the lead; it leads only while
    // readPosition returns true.
    transport.setExternalTransport (&jack);

    // Set but silent: the app's own transport still leads.
    EXPECT_DOUBLE_EQ (*transport.getPosition()->getBpm(), 120.0);
    EXPECT_FALSE (transport.getShown().followingExternal);

    jack.publishing = true;
    const auto led = transport.getPosition();
    ASSERT_TRUE (led.hasValue());
    EXPECT_DOUBLE_EQ (*led->getBpm(), 97.0);
    EXPECT_DOUBLE_EQ (*led->getPpqPosition(), 37.25);
    EXPECT_DOUBLE_EQ (*led->getPpqPositionOfLastBarStart(), 36.0);
    EXPECT_EQ (*led->getBarCount(), 9);
    EXPECT_TRUE (led->getIsPlaying());

    const auto shown = transport.getShown();
    EXPECT_TRUE (shown.followingExternal);
    EXPECT_DOUBLE_EQ (shown.tempo, 97.0);
    EXPECT_DOUBLE_EQ (shown.ppqPosition, 37.25);
    EXPECT_TRUE (shown.playing);

    // While led, the app's own position waits.
    transport.advance (24000, 48000.0);
    // The block went by while the external transport led, so the app's own position stays at 1.0
    // beat.
    EXPECT_DOUBLE_EQ (transport.getPpqPosition(), 1.0);
    EXPECT_DOUBLE_EQ (transport.getTempo(), 120.0);

    // The master goes: the app's transport carries on from where it waited.
    jack.publishing = false;
    const auto own = transport.getPosition();
    EXPECT_DOUBLE_EQ (*own->getBpm(), 120.0);
    EXPECT_DOUBLE_EQ (*own->getPpqPosition(), 1.0);
    EXPECT_FALSE (transport.getShown().followingExternal);
    transport.advance (24000, 48000.0);
    // Once the external transport stops publishing, the next 24000 samples move the app's own
    // position by one beat, from 1.0 to 2.0.
    EXPECT_DOUBLE_EQ (transport.getPpqPosition(), 2.0);
}

TEST (StandaloneStripFollowing, TheStripShowsTheLeadingTransportAndHandsBack)
{
    juce::PropertySet settings;
    settings.setValue (PerformanceStrip::tempoSettingsKey, 120.0);
    juce::MidiKeyboardState keyboardState;
    StandaloneTransport transport;

    ScriptedTransport jack;
    jack.publishing = true;
    jack.position.bpm = 97.0;
    jack.position.ppqPosition = 9.5; // bar 3, beat 2
    jack.position.playing = true;
    transport.setExternalTransport (&jack);

    PerformanceStrip strip (keyboardState, transport, &settings);
    strip.setSize (760, PerformanceStrip::preferredHeight);

    EXPECT_EQ (strip.getPlayButton().getButtonText(), "JACK");
    EXPECT_TRUE (strip.getPlayButton().getToggleState()) << "lit while JACK's transport rolls";
    EXPECT_EQ (strip.getTempoSlider().getValue(), 97.0);
    // 9.5 quarter notes in 4/4 is bar 3, beat 2.
    EXPECT_EQ (strip.getPositionText(), "3.2");
    // In 3/4, 10.5 quarter notes is three full bars plus 1.5 beats, so bar 4, beat 2.
    EXPECT_EQ (PerformanceStrip::describePosition (10.5, 3, 4), "4.2") << "in 3/4";
    // In 6/8, 4.5 quarter notes is nine eighths: one bar of six, then the fourth eighth of bar 2.
    EXPECT_EQ (PerformanceStrip::describePosition (4.5, 6, 8), "2.4") << "in 6/8, eighth-note beats";
    bool takesClicks = true, childrenTakeClicks = true;
    strip.getTempoSlider().getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks) << "the leading tempo is shown, not dragged";

    // Space (or the button) starts and stops the leading transport, not the app's.
    EXPECT_TRUE (strip.handleUnusedKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    // The leading transport was rolling, so space stops it, and the app's own transport, never
    // started, stays stopped.
    EXPECT_FALSE (jack.position.playing);
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_FALSE (strip.getPlayButton().getToggleState());
    strip.getPlayButton().triggerClick();
    // Button::triggerClick posts its click to the message thread, so the loop has to run before
    // the click has any effect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (jack.position.playing);

    // The master goes: the app's own transport and tempo come back, the saved tempo
    // untouched by what was shown meanwhile.
    jack.publishing = false;
    // The strip notices the change only while the message loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (strip.getPlayButton().getButtonText(), "PLAY");
    EXPECT_FALSE (strip.getPlayButton().getToggleState());
    EXPECT_EQ (strip.getTempoSlider().getValue(), 120.0);
    // The app's own transport never moved, so it shows bar 1, beat 1.
    EXPECT_EQ (strip.getPositionText(), "1.1");
    strip.getTempoSlider().getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_TRUE (takesClicks);
    // The 97 BPM shown while JACK led is not written into the saved tempo.
    EXPECT_EQ (settings.getDoubleValue (PerformanceStrip::tempoSettingsKey), 120.0);
    EXPECT_EQ (transport.getTempo(), 120.0);
}

class JackMidiQueue : public ::testing::Test
{
protected:
    // MidiMessageCollector needs reset with a sample rate before it can collect or hand out
    // messages.
    void SetUp() override { collector.reset (48000.0); }

    juce::MidiBuffer takeBlock()
    {
        juce::MidiBuffer block;
        // Takes whatever the collector has gathered for a 512-sample block.
        collector.removeNextBlockOfMessages (block, 512);
        return block;
    }

    juce::MidiMessageCollector collector;
    JackMidiAndTransport jack{ collector };
};

TEST_F (JackMidiQueue, QueuedNotesReachThePlayersCollectorInOrder)
{
    const juce::uint8 noteOn[] = { 0x90, 60, 100 };
    const juce::uint8 noteOff[] = { 0x80, 60, 0 };
    const juce::uint8 allNotesOff[] = { 0xb0, 123, 0 };
    ASSERT_TRUE (jack.queueMessage (noteOn, 3));
    ASSERT_TRUE (jack.queueMessage (noteOff, 3));
    ASSERT_TRUE (jack.queueMessage (allNotesOff, 3));

    // Queued messages stay in the JACK object's queue until deliverQueuedMessages runs, which the
    // audio callback does.
    EXPECT_TRUE (takeBlock().isEmpty())
        << "nothing reaches the player before the audio callback hands it over";

    jack.deliverQueuedMessages();
    std::vector<juce::MidiMessage> received;
    for (const auto metadata : takeBlock())
        received.push_back (metadata.getMessage());

    ASSERT_EQ (received.size(), 3u);
    EXPECT_TRUE (received[0].isNoteOn());
    EXPECT_EQ (received[0].getNoteNumber(), 60);
    EXPECT_EQ (received[0].getVelocity(), 100);
    EXPECT_TRUE (received[1].isNoteOff());
    EXPECT_TRUE (received[2].isAllNotesOff());

    jack.deliverQueuedMessages();
    EXPECT_TRUE (takeBlock().isEmpty()) << "each message is handed over once";
}

TEST_F (JackMidiQueue, LongMessagesAreRefusedAndAFullQueueDropsRatherThanGrows)
{
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    // A six-byte system-exclusive message is refused, and so is a zero-length one.
    EXPECT_FALSE (jack.queueMessage (sysex, sizeof (sysex)));
    EXPECT_FALSE (jack.queueMessage (sysex, 0));

    const juce::uint8 noteOn[] = { 0x90, 64, 90 };
    int accepted = 0;
    // The loop ends at the first refusal, with 5000 as a cap in case none comes. A count between
    // 500 and 5000 shows the queue is bounded and refuses messages once full.
    while (jack.queueMessage (noteOn, 3) && accepted < 5000)
        ++accepted;
    EXPECT_GT (accepted, 500);
    EXPECT_LT (accepted, 5000) << "the queue has a fixed size";

    jack.deliverQueuedMessages();
    // Delivering empties the queue, so it accepts messages again.
    EXPECT_TRUE (jack.queueMessage (noteOn, 3)) << "handed over, the queue has room again";
}

TEST (JackMidiAndTransportWithoutServer, OpeningFailsAndNoPositionIsReported)
{
    // A server name that nothing runs under; libjack must not start one.
    setenv ("JACK_DEFAULT_SERVER", "slivver-no-such-server", 1);
    // JACK_NO_START_SERVER keeps libjack from starting a server when connecting to the named one
    // fails.
    setenv ("JACK_NO_START_SERVER", "1", 1);

    juce::MidiMessageCollector collector;
    JackMidiAndTransport jack (collector);
    EXPECT_FALSE (jack.open());
    EXPECT_FALSE (jack.isOpen());

    ExternalTransport::Position position;
    // Without an open client, no position is reported, so StandaloneTransport would keep leading.
    EXPECT_FALSE (jack.readPosition (position));
    jack.requestRolling (true); // nothing to ask: does nothing
    // Closing after a failed open is expected to do nothing harmful.
    jack.close();
}

} // namespace
