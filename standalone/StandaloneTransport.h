#pragma once

#include "standalone/ExternalTransport.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace slivver::standalone
{
/** The Standalone app's own host transport: a tempo and a play/stop switch that the
    processor reads through its play head, as it reads a host's.

    It is also an audio device callback, added to the device manager after the
    plug-in's player, so that it runs after every block the processor rendered and
    moves the position on by that block's length. Its own output is silence.

    An external transport (JACK's) can lead instead: while it reports a position,
    the play head reports its tempo, position and rolling state, and the app's own
    transport waits where it is, to take over again when the external one goes.

    Threads: the tempo and the switch are set on the message thread; getPosition and
    the device callbacks run on the audio thread. While the transport plays only the
    audio thread moves the position; while it is stopped only play() resets it. */
class StandaloneTransport : public juce::AudioPlayHead, public juce::AudioIODeviceCallback
{
public:
    static constexpr double minTempo = 20.0;
    static constexpr double maxTempo = 400.0;
    static constexpr double defaultTempo = 120.0;
    static constexpr int beatsPerBar = 4;

    /** Tempo in beats per minute, limited to minTempo..maxTempo; takes effect at the
        next block, the position carrying on from where it is. */
    void setTempo (double bpm) noexcept;
    double getTempo() const noexcept { return tempo.load(); }

    /** Starts from the first beat of bar 1. Does nothing while already playing. */
    void play() noexcept;
    /** Stops where the position is; the next play() starts from bar 1 again. */
    void stop() noexcept;
    bool isPlaying() const noexcept { return playing.load(); }

    /** Position in quarter notes since play() (the last one reached after stop()). */
    double getPpqPosition() const noexcept { return ppqPosition.load(); }

    /** The transport that leads while it reports a position, or null. It must stay
        alive while it is set (it may report nothing when it has no server). */
    void setExternalTransport (ExternalTransport* transportToFollow) noexcept;
    ExternalTransport* getExternalTransport() const noexcept { return external.load(); }

    /** What the strip shows: the external transport's tempo, position and rolling
        state while it leads, else the app's own. */
    struct Shown
    {
        double tempo = defaultTempo;
        double ppqPosition = 0.0;
        bool playing = false;
        bool followingExternal = false;
        int beatsPerBar = StandaloneTransport::beatsPerBar;
        int beatUnit = 4;
    };
    Shown getShown() const noexcept;

    /** Moves the position on by a block of `numSamples` at `sampleRate` Hz while
        playing. Called by the device callback; public for tests. */
    void advance (int numSamples, double sampleRate) noexcept;

    //==============================================================================
    juce::Optional<PositionInfo> getPosition() const override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

private:
    std::atomic<double> tempo{ defaultTempo };
    std::atomic<bool> playing{ false };
    std::atomic<double> ppqPosition{ 0.0 };
    std::atomic<juce::int64> samplePosition{ 0 };
    std::atomic<double> deviceSampleRate{ 44100.0 };
    std::atomic<ExternalTransport*> external{ nullptr };
    // Set by getPosition for the block being rendered; advance() then leaves the
    // app's own position alone.
    mutable std::atomic<bool> externalLeads{ false };
};

} // namespace slivver::standalone
