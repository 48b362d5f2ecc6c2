/*
 * The app's second JACK client, which adds MIDI input and transport beside the audio device.
 * open() finds libjack's functions at run time, registers one MIDI input port and activates the
 * client. JACK's process thread then copies each short event into a fixed single-writer,
 * single-reader fifo, and the app's audio callback drains that fifo into the player's MIDI
 * collector, stamped with the current time. Transport reads and start or stop requests use the
 * client handle from any thread. They count themselves in clientUsers so that close() can wait for
 * them before closing the handle.
 */
#include "standalone/JackMidiAndTransport.h"
#include "standalone/SilentCallbackOutput.h"

#include <jack/midiport.h>

#include <dlfcn.h>

#include <cmath>
#include <thread>

namespace slivver::standalone
{
namespace
{
/** The libjack functions this client uses, looked up once at run time, so that the
    app starts and runs without libjack installed. */
struct JackLibrary
{
    // Pointers typed from libjack's own declarations; each stays null until its symbol is found.
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_deactivate) deactivate = nullptr;
    decltype (&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&::jack_on_shutdown) onShutdown = nullptr;
    decltype (&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&::jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&::jack_midi_event_get) midiEventGet = nullptr;
    decltype (&::jack_transport_query) transportQuery = nullptr;
    decltype (&::jack_transport_start) transportStart = nullptr;
    decltype (&::jack_transport_stop) transportStop = nullptr;
    // True only when all thirteen symbols above were found; callers check it before using any
    // pointer.
    bool loaded = false;

    static const JackLibrary& get()
    {
        // Function-local static: built on the first call, and C++ runs that initialisation once
        // even when threads race to it.
        static const JackLibrary library;
        return library;
    }

private:
    JackLibrary()
    {
        // The versioned name is tried first, then the unversioned one; the handle is never closed,
        // so the found pointers stay valid.
        void* handle = dlopen ("libjack.so.0", RTLD_LAZY);
        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_LAZY);
        if (handle == nullptr)
            return;

        // Casts the symbol to the member's own pointer type, stores it there and reports whether
        // it was found.
        const auto find = [handle] (auto& function, const char* name)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name));
            return function != nullptr;
        };
        // The && chain stops at the first missing symbol, leaving loaded false even if earlier
        // members were filled.
        loaded =
            find (clientOpen, "jack_client_open") && find (clientClose, "jack_client_close") &&
            find (portRegister, "jack_port_register") && find (activate, "jack_activate") &&
            find (deactivate, "jack_deactivate") && find (setProcessCallback, "jack_set_process_callback") &&
            find (onShutdown, "jack_on_shutdown") && find (portGetBuffer, "jack_port_get_buffer") &&
            find (midiEventCount, "jack_midi_get_event_count") &&
            find (midiEventGet, "jack_midi_event_get") && find (transportQuery, "jack_transport_query") &&
            find (transportStart, "jack_transport_start") && find (transportStop, "jack_transport_stop");
    }
};
} // namespace

JackMidiAndTransport::JackMidiAndTransport (juce::MidiMessageCollector& collector)
    : midiCollector (collector)
{
    // Room for many blocks' worth of notes, so that handing them over never grows it.
    midiCollector.ensureStorageAllocated (16384);
}

JackMidiAndTransport::~JackMidiAndTransport()
{
    close();
}

// Returns true at once when already open; false when libjack or a running server is missing, or
// when registering or activating fails.
bool JackMidiAndTransport::open()
{
    if (isOpen())
        return true;

    const auto& jack = JackLibrary::get();
    if (!jack.loaded)
        return false;

    jack_status_t status{};
    // JackNoStartServer means no server is launched, so without a running one this returns null;
    // the status is not inspected further.
    auto* newClient = jack.clientOpen (clientName, JackNoStartServer, &status);
    if (newClient == nullptr)
        return false;

    // The port and both callbacks are set up before activation; serverGone is reset so a shutdown
    // seen by an earlier client does not block this one.
    midiPort = jack.portRegister (newClient, midiPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    serverGone.store (false);
    jack.setProcessCallback (newClient, processCallback, this);
    jack.onShutdown (newClient, shutdownCallback, this);

    // On failure the half-built client is closed and the port cleared; client stays null, so
    // isOpen() stays false.
    if (midiPort == nullptr || jack.activate (newClient) != 0)
    {
        jack.clientClose (newClient);
        midiPort = nullptr;
        return false;
    }

    // Published only after activation, so readPosition() and requestRolling() never see a client
    // that is not running.
    client.store (newClient);
    return true;
}

void JackMidiAndTransport::close()
{
    // The exchange makes close() do nothing when already closed or never opened, as when the
    // destructor follows an explicit close().
    auto* oldClient = client.exchange (nullptr);
    if (oldClient == nullptr)
        return;

    // Another thread may be asking for the transport through the old handle.
    while (clientUsers.load() > 0)
        std::this_thread::yield();

    const auto& jack = JackLibrary::get();
    // After a server shutdown the client is not deactivated, only closed.
    if (!serverGone.load())
        jack.deactivate (oldClient);
    jack.clientClose (oldClient);
    midiPort = nullptr;
}

// Runs on JACK's process thread once per period: reads every event in this period's MIDI buffer
// and queues it. Events that fail to read, are longer than 3 bytes or find the fifo full are
// dropped. Returning 0 keeps the client running.
int JackMidiAndTransport::processCallback (jack_nframes_t numFrames, void* self)
{
    auto& owner = *static_cast<JackMidiAndTransport*> (self);
    const auto& jack = JackLibrary::get();

    if (owner.midiPort == nullptr)
        return 0;

    void* buffer = jack.portGetBuffer (owner.midiPort, numFrames);
    if (buffer == nullptr)
        return 0;

    const auto count = jack.midiEventCount (buffer);
    for (uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack.midiEventGet (&event, buffer, i) == 0)
            owner.queueMessage (event.buffer, event.size);
    }
    return 0;
}

void JackMidiAndTransport::shutdownCallback (void* self)
{
    // The server went away: the handle must not be used any more, only closed.
    static_cast<JackMidiAndTransport*> (self)->serverGone.store (true);
}

// Single writer side of the fifo. write(1) reserves one slot, or none when the fifo is full (sizes
// sum to 0). The slot lies in the first or second block depending on wrap-around. The scope
// commits the write when it goes out of scope, so the reader sees the slot only after its bytes
// and size are filled.
bool JackMidiAndTransport::queueMessage (const juce::uint8* bytes, size_t size) noexcept
{
    // Notes and controllers; system exclusive and other long messages are not used.
    if (bytes == nullptr || size == 0 || size > 3)
        return false;

    const auto scope = queue.write (1);
    if (scope.blockSize1 + scope.blockSize2 != 1)
        return false;

    auto& slot = queuedMessages[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)];
    std::copy (bytes, bytes + size, slot.bytes);
    slot.size = (juce::uint8) size;
    return true;
}

// Reader side: takes everything ready at once and gives all messages one time stamp, so they keep
// their fifo order. The read scope releases the slots when it ends, after they have been copied.
void JackMidiAndTransport::deliverQueuedMessages() noexcept
{
    const auto ready = queue.getNumReady();
    if (ready == 0)
        return;

    // Time-stamped now, as the keyboard's notes are: they play from the next block.
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto scope = queue.read (ready);
    scope.forEach (
        [&] (int index)
        {
            const auto& message = queuedMessages[(size_t) index];
            midiCollector.addMessageToQueue (juce::MidiMessage (message.bytes, message.size, now));
        });
}

// Example, 6/8 at 120 BPM with bar 3, beat 2, tick 0: quartersPerBeat is 0.5, beatsBeforeBar is
// 2*6 = 12 and beatInBar is 1. That gives bpm 60, ppqPosition (12+1)*0.5 = 6.5, ppqOfLastBarStart
// 6 and barCount 2.
bool JackMidiAndTransport::toPosition (const jack_position_t& jackPosition, jack_transport_state_t state,
                                       Position& position) noexcept
{
    if ((jackPosition.valid & JackPositionBBT) == 0)
        return false;

    const double beatsPerMinute = jackPosition.beats_per_minute;
    const double beatsPerBar = jackPosition.beats_per_bar;
    const double beatType = jackPosition.beat_type;
    const double ticksPerBeat = jackPosition.ticks_per_beat;
    // The !(x > y) form also rejects NaN values.
    if (!(beatsPerMinute > 0.0) || !std::isfinite (beatsPerMinute) || !(beatsPerBar >= 1.0) ||
        !(beatType >= 1.0) || !(ticksPerBeat > 0.0) || jackPosition.bar < 1 || jackPosition.beat < 1)
        return false;

    // JACK counts bars and beats from 1 in beats of the time signature's unit; the
    // play head counts quarter notes from 0.
    const double quartersPerBeat = 4.0 / beatType;
    const double beatsBeforeBar = (double) (jackPosition.bar - 1) * beatsPerBar;
    const double beatInBar = (double) (jackPosition.beat - 1) + jackPosition.tick / ticksPerBeat;

    position.bpm = beatsPerMinute * quartersPerBeat;
    position.ppqPosition = (beatsBeforeBar + beatInBar) * quartersPerBeat;
    position.ppqOfLastBarStart = beatsBeforeBar * quartersPerBeat;
    position.barCount = jackPosition.bar - 1;
    // Rounded for the play head's integer fields; the quarter-note positions above use the
    // unrounded values.
    position.beatsPerBar = juce::roundToInt (beatsPerBar);
    position.beatUnit = juce::roundToInt (beatType);
    // Only Rolling counts as playing; Starting and Stopped do not.
    position.playing = state == JackTransportRolling;
    position.timeInSamples = (juce::int64) jackPosition.frame;
    position.sampleRate = (double) jackPosition.frame_rate;
    return true;
}

// clientUsers is raised before the handle is loaded, so a close() that swaps the handle out after
// this load still waits for the decrement. Returns false when closed, after a shutdown or without
// usable BBT data.
bool JackMidiAndTransport::readPosition (Position& position) const noexcept
{
    clientUsers.fetch_add (1);
    bool known = false;
    if (auto* current = client.load(); current != nullptr && !serverGone.load())
    {
        jack_position_t jackPosition{};
        const auto state = JackLibrary::get().transportQuery (current, &jackPosition);
        known = toPosition (jackPosition, state, position);
    }
    clientUsers.fetch_sub (1);
    return known;
}

// Same guard as readPosition(); the request is ignored when closed or after a shutdown.
void JackMidiAndTransport::requestRolling (bool shouldRoll) noexcept
{
    clientUsers.fetch_add (1);
    if (auto* current = client.load(); current != nullptr && !serverGone.load())
    {
        if (shouldRoll)
            JackLibrary::get().transportStart (current);
        else
            JackLibrary::get().transportStop (current);
    }
    clientUsers.fetch_sub (1);
}

// Clears its output first, then hands the queued MIDI over once per audio block.
void JackMidiAndTransport::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                             float* const* outputChannelData,
                                                             int numOutputChannels, int numSamples,
                                                             const juce::AudioIODeviceCallbackContext&)
{
    clearCallbackOutput (outputChannelData, numOutputChannels, numSamples);

    deliverQueuedMessages();
}

} // namespace slivver::standalone
