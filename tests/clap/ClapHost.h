#pragma once

#include <clap/clap.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A small CLAP host of our own: it loads a .clap file, makes one plug-in instance and
// offers what a Linux host offers (thread check, timer support, params, state,
// latency, log, note and audio ports), recording what the plug-in asks of it. The
// thread that creates it is the host's main thread; process() runs on an audio
// thread of its own, as in a real host.
namespace slivver::clap_test
{
/** What the plug-in asked of the host, counted since the instance was made. */
struct HostRequests
{
    std::atomic<int> restarts{ 0 }, callbacks{ 0 }, latencyChanges{ 0 }, dirtyMarks{ 0 };
    std::atomic<int> valueRescans{ 0 }, otherRescans{ 0 }, flushes{ 0 };
    std::atomic<int> faultLogs{ 0 }; // error, fatal or misbehaviour messages
};

/** The loaded module: its entry, initialised once, and deinitialised when gone. */
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);
    ~ClapModule();

    bool ok() const noexcept { return entry != nullptr && factory != nullptr; }
    const std::string& error() const noexcept { return problem; }
    const clap_plugin_factory_t* pluginFactory() const noexcept { return factory; }

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::string problem;
};

/** One block's events: a sorted list the plug-in reads. */
struct EventList
{
    std::vector<std::vector<std::uint8_t>> events;
    void addMidi (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void addParameterValue (clap_id id, double value);
    clap_input_events_t input() const;
};

/** A transport at a fixed tempo, playing from beat 0. */
struct Transport
{
    double tempo = 120.0;
    double sampleRate = 48000.0;
    clap_event_transport_t at (std::int64_t frame) const;
};

class ClapHost
{
public:
    ClapHost (const ClapModule& module, const char* pluginId);
    ~ClapHost();

    bool ok() const noexcept { return plugin != nullptr; }
    const clap_plugin_t* instance() const noexcept { return plugin; }
    template <typename Extension> const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    /** The host's main loop between calls: runs due timers and requested callbacks. */
    void pumpMainThread (int rounds = 3);

    bool activate (double sampleRate, std::uint32_t maxFrames);
    void deactivate();

    /** Runs `frames` frames on the audio thread in blocks cycling through `blockSizes`,
        with a note-on (60, velocity 100) at frame 0 and the transport; returns the
        stereo output, channel by channel. Pumps the main thread between blocks. */
    std::vector<std::vector<float>> play (std::int64_t frames, const std::vector<std::uint32_t>& blockSizes,
                                          const Transport& transport);

    std::vector<std::uint8_t> saveState() const;
    bool loadState (const std::vector<std::uint8_t>& bytes) const;
    std::uint32_t latency() const;

    /** Sends parameter values outside processing (params flush), as hosts do while
        the plug-in is inactive; returns the values the plug-in reported back. */
    std::vector<std::pair<clap_id, double>> flushParameters (const EventList& values);

    HostRequests requests;

    /** Heap allocations and blocking calls (mutex locks included) made on the audio
        thread inside the plug-in's process() during the last play(). */
    long lastPlayAllocations = 0, lastPlayBlockingCalls = 0;

    /** Every message the plug-in logged, from any thread, with its severity. */
    std::vector<std::string> logMessages() const;

private:
    static const void* getExtension (const clap_host_t*, const char*);
    static ClapHost& of (const clap_host_t* host) { return *static_cast<ClapHost*> (host->host_data); }

    clap_host_t host{};
    const clap_plugin_t* plugin = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<std::thread::id> audioThread{};

    struct Timer
    {
        clap_id id;
        std::uint32_t periodMs;
    };
    std::vector<Timer> timers;
    clap_id nextTimerId = 1;
    std::atomic<bool> callbackRequested{ false };

    mutable std::mutex logLock;
    std::vector<std::string> logged;
};

/** JUCE's String::hashCode of an ASCII id: the CLAP id the extensions give a parameter. */
std::uint32_t juceIdHash (const std::string& id);
} // namespace slivver::clap_test
