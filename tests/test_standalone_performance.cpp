#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "standalone/KeyboardMidiBridge.h"
#include "standalone/PerformanceStrip.h"
#include "standalone/StandaloneTransport.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

// The Standalone app's performance strip: its keyboard plays the processor through
// JUCE's player as a MIDI device would, and its transport is the play head the
// processor follows. Driven here the way the app wires them, with a stand-in audio
// device that calls back like a sound card.

namespace
{
using slivver::standalone::KeyboardMidiBridge;
using slivver::standalone::PerformanceStrip;
using slivver::standalone::StandaloneTransport;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Just enough of a sound card for AudioProcessorPlayer::audioDeviceAboutToStart. */
class StandInDevice : public juce::AudioIODevice
{
public:
    StandInDevice()
        : juce::AudioIODevice ("Stand-in", "Test")
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return juce::BigInteger (3); }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

/** The app's audio path: the player renders the processor, then the transport
    moves on by the block, in the order the device manager calls them. */
class StandaloneAudioPath
{
public:
    explicit StandaloneAudioPath (SlivverAudioProcessor& processorToPlay)
        : processor (processorToPlay)
    {
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.setPlayHead (&transport);
        }
        player.setProcessor (&processor);
        player.audioDeviceAboutToStart (&device);
        transport.audioDeviceAboutToStart (&device);
    }

    ~StandaloneAudioPath()
    {
        player.audioDeviceStopped();
        player.setProcessor (nullptr);
        processor.setPlayHead (nullptr);
    }

    /** Runs `blocks` device callbacks; returns the RMS level of what they played. */
    double run (int blocks)
    {
        juce::AudioBuffer<float> out (2, blockSize), transportOut (2, blockSize);
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            out.clear();
            player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, blockSize,
                                                     {});
            transport.audioDeviceIOCallbackWithContext (nullptr, 0, transportOut.getArrayOfWritePointers(), 2,
                                                        blockSize, {});
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    sum += (double) out.getSample (ch, i) * out.getSample (ch, i);
            EXPECT_EQ (transportOut.getMagnitude (0, blockSize), 0.0f)
                << "the transport adds nothing to the output";
        }
        return std::sqrt (sum / (2.0 * blocks * blockSize));
    }

    SlivverAudioProcessor& processor;
    StandInDevice device;
    juce::AudioProcessorPlayer player;
    StandaloneTransport transport;
    juce::MidiKeyboardState keyboardState;
    KeyboardMidiBridge bridge{ keyboardState, player.getMidiMessageCollector() };
};

class StandalonePerformance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File demo{ SLIVVER_DEMO_DIR };
        ASSERT_TRUE (processor.loadSourceFile (demo.getChildFile ("drums_120bpm.wav")));
        ASSERT_TRUE (processor.loadSourceFile (demo.getChildFile ("bass_100bpm.wav")));
    }

    SlivverAudioProcessor processor;
};

TEST_F (StandalonePerformance, TheKeyboardPlaysTheDemoAndReleasingItStops)
{
    StandaloneAudioPath path (processor);

    EXPECT_EQ (path.run (20), 0.0) << "no key held: silence";

    path.keyboardState.noteOn (1, 60, PerformanceStrip::keyVelocity);
    const double held = path.run (200); // a little over two seconds
    EXPECT_GT (held, 0.01) << "a held key plays the demo loops";
    EXPECT_TRUE (processor.notesHeld.load());

    path.keyboardState.noteOff (1, 60, 0.0f);
    path.run (40); // the pitch shifter's latency drains
    EXPECT_FALSE (processor.notesHeld.load());
    EXPECT_LT (path.run (20), 1.0e-4) << "released: silence again";
}

TEST_F (StandalonePerformance, ThePlayingTransportIsTheProcessorsPlayHead)
{
    StandaloneAudioPath path (processor);
    path.transport.setTempo (96.0);
    path.transport.play();
    path.keyboardState.noteOn (1, 60, PerformanceStrip::keyVelocity);

    const int blocks = 150;
    EXPECT_GT (path.run (blocks), 0.01);

    // The processor took the transport's tempo, and the position moved on by
    // exactly the samples played.
    EXPECT_DOUBLE_EQ (processor.hostBpm.load(), 96.0);
    const double expectedPpq = blocks * blockSize * 96.0 / (60.0 * sampleRate);
    EXPECT_NEAR (path.transport.getPpqPosition(), expectedPpq, 1.0e-9);

    const auto position = path.transport.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_EQ (*position->getTimeInSamples(), (juce::int64) blocks * blockSize);
    EXPECT_EQ (*position->getBarCount(), (juce::int64) std::floor (expectedPpq / 4.0));
    EXPECT_EQ (position->getTimeSignature()->numerator, 4);

    // Stopped, it stays; played again, it starts from bar 1.
    path.transport.stop();
    path.run (10);
    EXPECT_NEAR (path.transport.getPpqPosition(), expectedPpq, 1.0e-9);
    EXPECT_FALSE (path.transport.getPosition()->getIsPlaying());
    path.transport.play();
    EXPECT_EQ (path.transport.getPpqPosition(), 0.0);
    path.keyboardState.allNotesOff (1);
}

TEST_F (StandalonePerformance, HeldNotesFollowTheTransportsBeatGrid)
{
    // A key pressed half a beat into the transport's bar gets its next chop on the
    // next beat, half a beat later; with the transport stopped the engine runs free
    // and the next chop comes a whole chop after the key.
    auto blocksUntilSecondChop = [this] (bool transportPlaying)
    {
        StandaloneAudioPath path (processor);
        path.transport.setTempo (120.0); // 24000 samples a beat at 48 kHz
        if (transportPlaying)
            path.transport.play();
        path.run (24); // 0.512 beats

        path.keyboardState.noteOn (1, 60, PerformanceStrip::keyVelocity);
        path.run (1);
        const auto firstSlice =
            std::make_pair (processor.sliceStartFraction.load(), processor.sliceEndFraction.load());
        for (int block = 1; block < 100; ++block)
        {
            path.run (1);
            if (std::make_pair (processor.sliceStartFraction.load(), processor.sliceEndFraction.load()) !=
                firstSlice)
            {
                path.keyboardState.allNotesOff (1);
                path.run (2);
                return block;
            }
        }
        return -1;
    };

    ASSERT_EQ (processor.chopDivision.load(), 3); // "1/4": one beat a chop
    // (1 - 0.512) beats = 11712 samples: inside block 22 after the key's block 0.
    EXPECT_EQ (blocksUntilSecondChop (true), 22);
    // 24000 samples after the key: inside block 46.
    EXPECT_EQ (blocksUntilSecondChop (false), 46);
}

TEST_F (StandalonePerformance, PlayingFromBarOneRepeatsAndFollowsTheTempo)
{
    // Playing from bar 1 with the key held from the start, the transport gives the
    // same output in two runs, and another tempo gives another output.
    auto render = [this] (double tempo)
    {
        SlivverAudioProcessor fresh;
        const juce::File demo{ SLIVVER_DEMO_DIR };
        EXPECT_TRUE (fresh.loadSourceFile (demo.getChildFile ("drums_120bpm.wav")));
        StandaloneAudioPath path (fresh);
        path.transport.setTempo (tempo);
        path.transport.play();
        path.keyboardState.noteOn (1, 60, PerformanceStrip::keyVelocity);
        juce::AudioBuffer<float> all (2, 100 * blockSize), out (2, blockSize), scratch (2, blockSize);
        for (int b = 0; b < 100; ++b)
        {
            out.clear();
            path.player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2,
                                                          blockSize, {});
            path.transport.audioDeviceIOCallbackWithContext (nullptr, 0, scratch.getArrayOfWritePointers(), 2,
                                                             blockSize, {});
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, b * blockSize, out, ch, 0, blockSize);
        }
        return all;
    };

    const auto first = render (120.0);
    const auto second = render (120.0);
    const auto faster = render (150.0);
    EXPECT_GT (first.getRMSLevel (0, 0, first.getNumSamples()), 0.01f);

    float difference = 0.0f, tempoDifference = 0.0f;
    for (int i = 0; i < first.getNumSamples(); ++i)
    {
        difference = std::max (difference, std::abs (first.getSample (0, i) - second.getSample (0, i)));
        tempoDifference =
            std::max (tempoDifference, std::abs (first.getSample (0, i) - faster.getSample (0, i)));
    }
    EXPECT_EQ (difference, 0.0f);
    EXPECT_GT (tempoDifference, 0.01f) << "the tempo reaches the engine";
}

TEST (StandaloneTransportLimits, TempoIsLimitedAndNotANumberIgnored)
{
    StandaloneTransport transport;
    EXPECT_EQ (transport.getTempo(), 120.0);
    transport.setTempo (5.0);
    EXPECT_EQ (transport.getTempo(), 20.0);
    transport.setTempo (900.0);
    EXPECT_EQ (transport.getTempo(), 400.0);
    transport.setTempo (std::nan (""));
    EXPECT_EQ (transport.getTempo(), 400.0);

    // Stopped, blocks do not move it.
    transport.advance (48000, 48000.0);
    EXPECT_EQ (transport.getPpqPosition(), 0.0);
    transport.play();
    transport.advance (48000, 48000.0); // one second at 400 BPM
    EXPECT_NEAR (transport.getPpqPosition(), 400.0 / 60.0, 1.0e-12);
}

TEST (StandaloneStrip, TempoPersistsInTheAppSettingsAndThePositionShowsBarAndBeat)
{
    juce::PropertySet settings;
    settings.setValue (PerformanceStrip::tempoSettingsKey, 96.5);

    juce::MidiKeyboardState keyboardState;
    StandaloneTransport transport;
    PerformanceStrip strip (keyboardState, transport, &settings);
    strip.setSize (760, PerformanceStrip::preferredHeight);

    EXPECT_EQ (transport.getTempo(), 96.5) << "the saved tempo comes back";
    EXPECT_EQ (strip.getTempoSlider().getValue(), 96.5);

    strip.getTempoSlider().setValue (133.0, juce::sendNotificationSync);
    EXPECT_EQ (transport.getTempo(), 133.0);
    EXPECT_EQ (settings.getDoubleValue (PerformanceStrip::tempoSettingsKey), 133.0);

    EXPECT_EQ (strip.getPlayButton().getButtonText(), "PLAY");
    EXPECT_EQ (strip.getPositionText(), "1.1");
    strip.getPlayButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (transport.isPlaying());
    EXPECT_EQ (strip.getPlayButton().getButtonText(), "STOP");

    transport.advance ((int) (48000.0 * 60.0 / 133.0 * 5.5), 48000.0); // five and a half beats
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (strip.getPositionText(), "2.2");

    // Space plays and stops, as long as no control of the window takes it.
    EXPECT_TRUE (strip.handleUnusedKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (strip.getPlayButton().getButtonText(), "PLAY");

    EXPECT_EQ (PerformanceStrip::describePosition (0.0), "1.1");
    EXPECT_EQ (PerformanceStrip::describePosition (3.999), "1.4");
    EXPECT_EQ (PerformanceStrip::describePosition (4.0), "2.1");
    EXPECT_EQ (PerformanceStrip::describePosition (-1.0), "1.1");

    // The keyboard covers its range edge to edge, without scroll buttons.
    const auto& keyboard = strip.getKeyboard();
    EXPECT_EQ (keyboard.getRangeStart(), PerformanceStrip::lowestKey);
    EXPECT_EQ (keyboard.getRangeEnd(), PerformanceStrip::highestKey);
    EXPECT_NEAR (keyboard.getTotalKeyboardWidth(), (float) keyboard.getWidth(), 1.0f);
    EXPECT_EQ (strip.getKeyboard().getBounds().getBottom(), PerformanceStrip::preferredHeight);
}
} // namespace
