/*
 * Hosts a CLAP plug-in for tests. ClapModule loads the shared library and its factory, and
 * ClapHost creates and initialises one plug-in. ClapHost answers the plug-in's extension queries
 * with tables that mostly count requests, and drives it through activation, playback on a separate
 * audio thread, state save and load, and parameter flushes. Callbacks and timers the plug-in asks
 * for run only inside pumpMainThread, which activate, deactivate, play and flushParameters each
 * call before returning. EventList and Transport build the event and transport structures each
 * process call reads.
 */
#include "ClapHost.h"

// Replaces the C library's allocation and blocking functions for this program, so
// that what the plug-in does on the audio thread can be counted.
#include "support/AudioThreadWatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>

namespace slivver::clap_test
{
//==============================================================================
ClapModule::ClapModule (const std::string& path)
{
    // On failure problem holds dlerror's text and entry stays null, so the destructor calls no
    // deinit.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        problem = dlerror();
        return;
    }
    auto* candidate = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    // init runs only after the version check passes, and entry is stored only when init succeeded,
    // so deinit is never called after a failed init.
    if (candidate == nullptr || !clap_version_is_compatible (candidate->clap_version) ||
        !candidate->init (path.c_str()))
    {
        problem = "no usable clap_entry in " + path;
        return;
    }
    entry = candidate;
    factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        problem = "no plug-in factory";
}

ClapModule::~ClapModule()
{
    if (entry != nullptr)
        entry->deinit();
    // The module stays mapped: JUCE registers exit-time clean-up inside it.
}

//==============================================================================
void EventList::addMidi (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    clap_event_midi_t midi{};
    // The header gives the event's size, its sample offset in the block, the core space, the MIDI
    // type and no flags.
    midi.header = { sizeof (midi), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    midi.port_index = 0;
    midi.data[0] = status;
    midi.data[1] = data1;
    midi.data[2] = data2;
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (&midi);
    // Each event is copied into its own byte vector, so events of different types and sizes share
    // one list.
    events.emplace_back (bytes, bytes + sizeof (midi));
}

void EventList::addParameterValue (clap_id id, double value)
{
    clap_event_param_value_t event{};
    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.cookie = nullptr; // the plug-in then finds the parameter by id
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (&event);
    events.emplace_back (bytes, bytes + sizeof (event));
}

clap_input_events_t EventList::input() const
{
    clap_input_events_t list{};
    // The returned table points at this list, so the list must outlive it and stay unchanged while
    // the plug-in reads it.
    list.ctx = const_cast<EventList*> (this);
    list.size = [] (const clap_input_events_t* l)
    { return (std::uint32_t) static_cast<const EventList*> (l->ctx)->events.size(); };
    list.get = [] (const clap_input_events_t* l, std::uint32_t index) -> const clap_event_header_t*
    {
        const auto& all = static_cast<const EventList*> (l->ctx)->events;
        // An index past the end yields nullptr.
        return index < all.size() ? reinterpret_cast<const clap_event_header_t*> (all[index].data())
                                  : nullptr;
    };
    return list;
}

// Derives a playing 4/4 transport from the frame. At 120 BPM and 48 kHz, frame 120000 is 5 beats,
// so it lies in bar 1, which starts at beat 4. Both positions are scaled by CLAP_BEATTIME_FACTOR.
clap_event_transport_t Transport::at (std::int64_t frame) const
{
    clap_event_transport_t t{};
    t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
              CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    const double beats = (double) frame * tempo / (60.0 * sampleRate);
    t.song_pos_beats = (clap_beattime) std::llround (beats * (double) CLAP_BEATTIME_FACTOR);
    t.tempo = tempo;
    t.bar_start =
        (clap_beattime) std::llround (std::floor (beats / 4.0) * 4.0 * (double) CLAP_BEATTIME_FACTOR);
    t.bar_number = (std::int32_t) std::floor (beats / 4.0);
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

//==============================================================================

ClapHost::ClapHost (const ClapModule& module, const char* pluginId)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Slivver test host";
    host.vendor = "Quillon";
    host.url = "https://quillon.audio";
    host.version = "1.0";
    host.get_extension = &ClapHost::getExtension;
    // These callbacks only record requests. Restarts and callbacks are counted, a callback request
    // also raises the flag pumpMainThread clears, and process requests are ignored.
    host.request_restart = [] (const clap_host_t* h) { ++of (h).requests.restarts; };
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h)
    {
        ++of (h).requests.callbacks;
        of (h).callbackRequested.store (true);
    };

    if (!module.ok())
        return;
    // If creation or init fails, plugin stays null; a plug-in whose init failed is destroyed at
    // once.
    auto* created = module.pluginFactory()->create_plugin (module.pluginFactory(), &host, pluginId);
    if (created == nullptr)
        return;
    if (!created->init (created))
    {
        created->destroy (created);
        return;
    }
    plugin = created;
}

ClapHost::~ClapHost()
{
    if (plugin != nullptr)
        plugin->destroy (plugin);
}

const void* ClapHost::getExtension (const clap_host_t*, const char* id)
{
    // The tables are static and shared by every host, and each callback works on the clap_host_t
    // it is given. audioThread is set only while play runs, so at other times no thread counts as
    // the audio thread.
    static const clap_host_thread_check_t threads{
        [] (const clap_host_t* h) { return std::this_thread::get_id() == of (h).mainThread; },
        [] (const clap_host_t* h) { return std::this_thread::get_id() == of (h).audioThread.load(); }
    };
    static const clap_host_timer_support_t timerSupport{
        [] (const clap_host_t* h, std::uint32_t periodMs, clap_id* timerId)
        {
            auto& self = of (h);
            *timerId = self.nextTimerId++;
            // Ids come from nextTimerId in turn; pumpMainThread fires every registered timer once
            // per round, whatever its period.
            self.timers.push_back ({ *timerId, periodMs });
            return true;
        },
        [] (const clap_host_t* h, clap_id timerId)
        {
            auto& timers = of (h).timers;
            const auto before = timers.size();
            timers.erase (std::remove_if (timers.begin(), timers.end(),
                                          [timerId] (const Timer& t) { return t.id == timerId; }),
                          timers.end());
            // Unregistering an unknown id changes nothing and returns false.
            return timers.size() != before;
        }
    };
    static const clap_host_params_t params{ [] (const clap_host_t* h, clap_param_rescan_flags flags)
                                            {
                                                // A rescan that asks for values and something else
                                                // counts once in each counter.
                                                if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                                                    ++of (h).requests.valueRescans;
                                                if ((flags & ~CLAP_PARAM_RESCAN_VALUES) != 0)
                                                    ++of (h).requests.otherRescans;
                                            },
                                            [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
                                            [] (const clap_host_t* h) { ++of (h).requests.flushes; } };
    static const clap_host_state_t state{ [] (const clap_host_t* h) { ++of (h).requests.dirtyMarks; } };
    static const clap_host_latency_t latency{ [] (const clap_host_t* h)
                                              { ++of (h).requests.latencyChanges; } };
    static const clap_host_log_t log{
        [] (const clap_host_t* h, clap_log_severity severity, const char* message)
        {
            auto& self = of (h);
            // Errors and every more severe level count as faults. Each message is stored under the
            // lock, since the plug-in may log from the audio thread.
            if (severity >= CLAP_LOG_ERROR)
                ++self.requests.faultLogs;
            const std::lock_guard<std::mutex> lock (self.logLock);
            self.logged.push_back (std::to_string (severity) + ": " + (message != nullptr ? message : ""));
        }
    };
    static const clap_host_note_ports_t notePorts{ [] (const clap_host_t*) -> std::uint32_t {
                                                      return CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
                                                  },
                                                   [] (const clap_host_t*, std::uint32_t) {} };
    static const clap_host_audio_ports_t audioPorts{ [] (const clap_host_t*, std::uint32_t) { return false; },
                                                     [] (const clap_host_t*, std::uint32_t) {} };

    // Any extension not in this list gets nullptr.
    const std::pair<const char*, const void*> offered[] = {
        { CLAP_EXT_THREAD_CHECK, &threads }, { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
        { CLAP_EXT_PARAMS, &params },        { CLAP_EXT_STATE, &state },
        { CLAP_EXT_LATENCY, &latency },      { CLAP_EXT_LOG, &log },
        { CLAP_EXT_NOTE_PORTS, &notePorts }, { CLAP_EXT_AUDIO_PORTS, &audioPorts },
    };
    for (const auto& [name, table] : offered)
        if (std::strcmp (name, id) == 0)
            return table;
    return nullptr;
}

void ClapHost::pumpMainThread (int rounds)
{
    const auto* timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    for (int round = 0; round < rounds; ++round)
    {
        // The flag is cleared before on_main_thread runs, so a request made during that call is
        // served in the next round.
        if (callbackRequested.exchange (false))
            plugin->on_main_thread (plugin);
        // Timers are iterated over a copy, since on_timer may register or unregister timers and
        // change the vector.
        if (timerSupport != nullptr)
            for (const auto timer : std::vector<Timer> (timers))
                timerSupport->on_timer (plugin, timer.id);
    }
}

bool ClapHost::activate (double sampleRate, std::uint32_t maxFrames)
{
    // Asks for frame counts from 1 to maxFrames, then pumps so main-thread work requested during
    // activation is done before returning.
    const bool activated = plugin->activate (plugin, sampleRate, 1, maxFrames);
    pumpMainThread();
    return activated;
}

void ClapHost::deactivate()
{
    plugin->deactivate (plugin);
    pumpMainThread();
}

std::vector<std::vector<float>>
ClapHost::play (std::int64_t frames, const std::vector<std::uint32_t>& blockSizes, const Transport& transport)
{
    std::vector<std::vector<float>> output (2, std::vector<float> ((size_t) frames, 0.0f));
    // The scratch buffers are sized by the largest block size, and at least 1.
    std::uint32_t largest = 1;
    for (auto size : blockSizes)
        largest = std::max (largest, size);

    auto& watch = slivver::test::audioThreadWatch;
    // Allocations and blocking calls are reported as differences of the shared totals, so only
    // what happens during this play counts.
    const long allocationsBefore = watch.allocations.load(), blockingBefore = watch.blockingCalls.load();

    // Processing runs on its own thread, so the plug-in's thread checks see a thread other than
    // the caller's.
    std::thread audio (
        [&]
        {
            audioThread.store (std::this_thread::get_id());
            plugin->start_processing (plugin);

            std::vector<float> left (largest), right (largest);
            float* channels[2] = { left.data(), right.data() };
            clap_audio_buffer_t out{};
            out.data32 = channels;
            out.channel_count = 2;

            clap_output_events_t outEvents{};
            outEvents.try_push = [] (const clap_output_events_t*, const clap_event_header_t*)
            { return true; };

            std::int64_t done = 0;
            for (size_t block = 0; done < frames; ++block)
            {
                // Block sizes repeat in turn and the last block is cut to what remains: sizes
                // {512, 100} over 1000 frames give 512, 100 and 388.
                const auto count = (std::uint32_t) std::min<std::int64_t> (
                    blockSizes[block % blockSizes.size()], frames - done);
                EventList events;
                // Only the first block carries the note-on (key 60, velocity 100, channel 1) at
                // offset 0, and no note-off is ever sent.
                if (done == 0)
                    events.addMidi (0, 0x90, 60, 100);
                const auto in = events.input();
                const auto position = transport.at (done);

                clap_process_t process{};
                process.steady_time = done;
                process.frames_count = count;
                process.transport = &position;
                process.audio_outputs = &out;
                process.audio_outputs_count = 1;
                process.in_events = &in;
                process.out_events = &outEvents;
                {
                    const slivver::test::AudioThreadWatch::Scope realTime;
                    plugin->process (plugin, &process);
                }

                std::copy_n (left.data(), count, output[0].data() + done);
                std::copy_n (right.data(), count, output[1].data() + done);
                done += count;
            }

            plugin->stop_processing (plugin);
            audioThread.store ({});
        });
    audio.join();
    lastPlayAllocations = watch.allocations.load() - allocationsBefore;
    lastPlayBlockingCalls = watch.blockingCalls.load() - blockingBefore;
    // Pumping afterwards serves callbacks the plug-in asked for while playing.
    pumpMainThread();
    return output;
}

std::vector<std::uint8_t> ClapHost::saveState() const
{
    std::vector<std::uint8_t> bytes;
    clap_ostream_t stream{};
    stream.ctx = &bytes;
    stream.write = [] (const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t
    {
        auto* target = static_cast<std::vector<std::uint8_t>*> (s->ctx);
        const auto* from = static_cast<const std::uint8_t*> (data);
        target->insert (target->end(), from, from + size);
        return (std::int64_t) size;
    };
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    // An empty vector means there is no state extension or the save failed.
    if (state == nullptr || !state->save (plugin, &stream))
        bytes.clear();
    return bytes;
}

bool ClapHost::loadState (const std::vector<std::uint8_t>& bytes) const
{
    // Handed over in small pieces, as hosts reading from a project file may do.
    struct Reader
    {
        const std::vector<std::uint8_t>& bytes;
        size_t position = 0;
    } reader{ bytes };
    clap_istream_t stream{};
    stream.ctx = &reader;
    stream.read = [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& r = *static_cast<Reader*> (s->ctx);
        // Each read hands over at most 1000 bytes and returns 0 at the end, so the plug-in must
        // keep reading until the stream is used up.
        const auto count = std::min<std::uint64_t> ({ size, 1000, r.bytes.size() - r.position });
        std::memcpy (buffer, r.bytes.data() + r.position, count);
        r.position += count;
        return (std::int64_t) count;
    };
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    return state != nullptr && state->load (plugin, &stream);
}

std::uint32_t ClapHost::latency() const
{
    const auto* latencyExtension = extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    // A plug-in without the latency extension reports 0.
    return latencyExtension != nullptr ? latencyExtension->get (plugin) : 0;
}

std::vector<std::pair<clap_id, double>> ClapHost::flushParameters (const EventList& values)
{
    std::vector<std::pair<clap_id, double>> reported;
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const auto in = values.input();
    clap_output_events_t out{};
    out.ctx = &reported;
    // Only parameter-value events from the core space are collected; any other event is accepted
    // and dropped.
    out.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* event)
    {
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* value = reinterpret_cast<const clap_event_param_value_t*> (event);
            static_cast<std::vector<std::pair<clap_id, double>>*> (list->ctx)->emplace_back (value->param_id,
                                                                                             value->value);
        }
        return true;
    };
    params->flush (plugin, &in, &out);
    pumpMainThread();
    return reported;
}

std::vector<std::string> ClapHost::logMessages() const
{
    const std::lock_guard<std::mutex> lock (logLock);
    return logged;
}

// Multiplies by 31 and adds each byte, wrapping in 32 bits: "ab" gives 31 × 97 + 98 = 3105.
std::uint32_t juceIdHash (const std::string& id)
{
    std::uint32_t hash = 0;
    for (const unsigned char c : id)
        hash = 31u * hash + c;
    return hash;
}
} // namespace slivver::clap_test
