#pragma once

#include "standalone/ExternalTransport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>
#include <jack/transport.h>

#include <array>
#include <atomic>

namespace slivver::standalone
{
/** The app's own JACK client beside the framework's audio one, which carries audio
    only: a MIDI input port whose notes play the instrument as the on-screen
    keyboard's do, and JACK transport, which leads the app's play head while a
    timebase master publishes bar, beat and tempo.

    The framework keeps its client's handle to itself, so this is a second client
    of the same program, named `clientName`. libjack is loaded at run time, as the
    framework loads it: without it, or without a server, open() fails and the app
    runs as without JACK.

    Threads: open() and close() on the message thread. JACK's process thread of
    this client only copies MIDI events into a lock-free queue; the app's audio
    callback (this object, added to the device manager after the player) hands them
    to the player's MIDI collector, and readPosition() asks JACK for the transport
    from any thread. Nothing here allocates or waits on those threads. */
class JackMidiAndTransport : public ExternalTransport, public juce::AudioIODeviceCallback
{
public:
    static constexpr const char* clientName = "Slivver-midi";
    static constexpr const char* midiPortName = "in";

    /** `collector` is the player's; it must outlive this object. */
    explicit JackMidiAndTransport (juce::MidiMessageCollector& collector);
    ~JackMidiAndTransport() override;

    /** Opens the client with its MIDI input and activates it; never starts a
        server. True when open. */
    bool open();
    void close();
    bool isOpen() const noexcept { return client.load() != nullptr; }

    /** The transport as a position, when `position` carries bar, beat and tempo
        (JackPositionBBT) with usable values. Public for tests. */
    static bool toPosition (const jack_position_t& jackPosition, jack_transport_state_t state,
                            Position& position) noexcept;

    //==============================================================================
    bool readPosition (Position& position) const noexcept override;
    void requestRolling (bool shouldRoll) noexcept override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    /** Queues a short MIDI message as the JACK process thread does; public for tests.
        False when the queue is full or the message is not 1 to 3 bytes. */
    bool queueMessage (const juce::uint8* bytes, size_t size) noexcept;
    /** Hands the queued messages to the collector; the audio callback does this. */
    void deliverQueuedMessages() noexcept;

private:
    struct QueuedMessage
    {
        juce::uint8 bytes[3];
        juce::uint8 size;
    };

    static int processCallback (jack_nframes_t numFrames, void* self);
    static void shutdownCallback (void* self);

    juce::MidiMessageCollector& midiCollector;

    std::atomic<jack_client_t*> client{ nullptr };
    jack_port_t* midiPort = nullptr;
    std::atomic<bool> serverGone{ false };
    // Readers of the client on other threads; close() waits for them to leave.
    mutable std::atomic<int> clientUsers{ 0 };

    static constexpr int queueSize = 1024;
    juce::AbstractFifo queue{ queueSize };
    std::array<QueuedMessage, queueSize> queuedMessages{};

    JUCE_DECLARE_NON_COPYABLE (JackMidiAndTransport)
};

} // namespace slivver::standalone
