#include <gtest/gtest.h>

#include "ClapHost.h"
#include "References.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>

// The built Slivver.clap, loaded by our own CLAP host: what a CLAP host sees of it
// (descriptor, ports, parameters, state), and what it plays, compared with the
// command-line renderer's output for the same set-up.

namespace
{
using namespace slivver::clap_test;

constexpr const char* pluginId = "com.quillon.slivver";
std::unique_ptr<ClapModule> module;

std::unique_ptr<ClapHost> newInstance()
{
    auto host = std::make_unique<ClapHost> (*module, pluginId);
    EXPECT_TRUE (host->ok());
    return host;
}

/** The shifter's 60 ms delay, rounded to samples as the plug-in reports it. */
std::uint32_t expectedLatency (double sampleRate)
{
    return (std::uint32_t) std::lround (0.06 * sampleRate);
}

const std::vector<std::uint8_t>& demoState()
{
    static const auto block = stateBlock (demoSetUpXml (SLIVVER_DEMO_DIR));
    return block;
}

/** The extensions' wrapper (unchanged) builds a debug string once per program, in
    the first process() call of any instance: one small allocation on the audio
    thread that no later block repeats. A first instance plays a block before the
    audio thread is watched, so that the watch sees what every later block does. */
void letTheWrapperBuildItsOneTimeString()
{
    static const bool done = []
    {
        ClapHost host (*module, pluginId);
        if (!host.ok() || !host.activate (48000.0, 512))
            return false;
        host.play (512, { 512 }, Transport{});
        host.deactivate();
        return true;
    }();
    ASSERT_TRUE (done);
}

std::string temporaryPath (const std::string& name)
{
    const char* folder = std::getenv ("TMPDIR");
    return std::string (folder != nullptr ? folder : "/tmp") + "/slivver_clap_" + std::to_string (getpid()) +
           "_" + name;
}

/** slivver-render's four bars of the demo set-up at the tempo, 48 kHz. */
const WavSamples& rendererOutput (double tempo)
{
    static std::map<double, WavSamples> cache;
    if (auto found = cache.find (tempo); found != cache.end())
        return found->second;

    const auto stateFile = temporaryPath ("state.xml"), wavFile = temporaryPath ("render.wav");
    std::ofstream (stateFile) << demoSetUpXml (SLIVVER_DEMO_DIR);
    std::string output;
    const bool ran =
        runCommand (quoted (SLIVVER_RENDER_PROGRAM) + " --state " + quoted (stateFile) + " --tempo " +
                        std::to_string (tempo) + " --rate 48000 --bars 4 --out " + quoted (wavFile),
                    output);
    EXPECT_TRUE (ran) << output;
    auto& wav = cache[tempo] = readWav (wavFile);
    std::remove (stateFile.c_str());
    std::remove (wavFile.c_str());
    return wav;
}

std::vector<ParameterRow> parameterTable()
{
    std::string output;
    EXPECT_TRUE (runCommand (quoted (SLIVVER_PARAMETER_TABLE_PROGRAM), output));
    return parseParameterTable (output);
}

std::string valueText (const clap_plugin_params_t& params, const clap_plugin_t* plugin, clap_id id,
                       double value)
{
    char text[256] = {};
    EXPECT_TRUE (params.value_to_text (plugin, id, value, text, sizeof (text)));
    return text;
}

clap_id idOfParameterNamed (ClapHost& host, const std::string& name)
{
    const auto* params = host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    for (std::uint32_t i = 0; i < params->count (host.instance()); ++i)
    {
        clap_param_info_t info{};
        if (params->get_info (host.instance(), i, &info) && name == info.name)
            return info.id;
    }
    ADD_FAILURE() << "no parameter named " << name;
    return CLAP_INVALID_ID;
}

std::string logText (const ClapHost& host)
{
    std::string text;
    for (const auto& line : host.logMessages())
        text += line + "\n";
    return text;
}

double valueOf (ClapHost& host, clap_id id)
{
    double value = -1.0;
    EXPECT_TRUE (
        host.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_value (host.instance(), id, &value));
    return value;
}
} // namespace

TEST (ClapPlugin, DescriptorAndFeatures)
{
    const auto* factory = module->pluginFactory();
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_STREQ (descriptor->id, pluginId);
    EXPECT_STREQ (descriptor->name, "Slivver");
    EXPECT_STREQ (descriptor->vendor, "Quillon");
    EXPECT_STREQ (descriptor->version, "1.1.0");

    std::set<std::string> features;
    for (auto* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.insert (*feature);
    EXPECT_EQ (features, (std::set<std::string>{ "instrument", "sampler", "stereo" }));
}

TEST (ClapPlugin, OneStereoOutputAndOneMidiInput)
{
    auto host = newInstance();
    const auto* audio = host->extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto* notes = host->extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (audio, nullptr);
    ASSERT_NE (notes, nullptr);

    EXPECT_EQ (audio->count (host->instance(), true), 0u);
    ASSERT_EQ (audio->count (host->instance(), false), 1u);
    clap_audio_port_info_t output{};
    ASSERT_TRUE (audio->get (host->instance(), 0, false, &output));
    EXPECT_EQ (output.channel_count, 2u);
    EXPECT_STREQ (output.port_type, CLAP_PORT_STEREO);
    EXPECT_NE (output.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);

    EXPECT_EQ (notes->count (host->instance(), false), 0u);
    ASSERT_EQ (notes->count (host->instance(), true), 1u);
    clap_note_port_info_t input{};
    ASSERT_TRUE (notes->get (host->instance(), 0, true, &input));
    EXPECT_NE (input.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);
}

// Names, real ranges, defaults and value texts as the plug-in's parameter objects
// (which the VST3 and LV2 plug-ins show) give them, in the same order; each CLAP id
// is the hash of the JUCE id, and a few ids are pinned so that a renamed id, which
// would break saved automation, fails here.
TEST (ClapPlugin, ParametersMatchTheSharedParameterObjects)
{
    const auto table = parameterTable();
    ASSERT_EQ (table.size(), 407u);

    auto host = newInstance();
    const auto* params = host->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->count (host->instance()), 407u);

    for (std::uint32_t i = 0; i < 407; ++i)
    {
        const auto& row = table[i];
        clap_param_info_t info{};
        ASSERT_TRUE (params->get_info (host->instance(), i, &info));
        SCOPED_TRACE (row.name);
        EXPECT_EQ (info.name, row.name);
        EXPECT_EQ (info.id, juceIdHash (row.id));
        EXPECT_NEAR (info.min_value, row.minValue, 1.0e-6 * std::max (1.0, std::abs (row.minValue)));
        EXPECT_NEAR (info.max_value, row.maxValue, 1.0e-6 * std::max (1.0, std::abs (row.maxValue)));
        EXPECT_NEAR (info.default_value, row.defaultValue,
                     1.0e-4 * std::max (1.0, std::abs (row.defaultValue)));
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_NEAR (valueOf (*host, info.id), info.default_value,
                     1.0e-4 * std::max (1.0, std::abs (row.defaultValue)));
        EXPECT_EQ (valueText (*params, host->instance(), info.id, info.min_value), row.textAtMin);
        EXPECT_EQ (valueText (*params, host->instance(), info.id, info.default_value), row.textAtDefault);
        EXPECT_EQ (valueText (*params, host->instance(), info.id, info.max_value), row.textAtMax);
    }

    const std::pair<const char*, const char*> pinned[] = { { "Source 01 - Enabled", "source_1_enabled" },
                                                           { "Source 32 - Stop", "source_32_stop" },
                                                           { "Seed", "seed" },
                                                           { "Output EQ Band 08 Dynamic Range",
                                                             "eq_band_8_range" },
                                                           { "Master Volume", "master_volume" } };
    for (const auto& [name, id] : pinned)
        EXPECT_EQ (idOfParameterNamed (*host, name), juceIdHash (id)) << name;
}

// A load asks the host to reread the values (the restore writes them silently), and
// marks nothing dirty: the set-up came from the host's own project.
TEST (ClapPlugin, StateSaveLoadSaveGivesTheSameBytesAndAValuesRescan)
{
    auto first = newInstance();
    ASSERT_TRUE (first->loadState (demoState()));
    first->pumpMainThread();
    EXPECT_GE (first->requests.valueRescans.load(), 1);
    EXPECT_EQ (first->requests.dirtyMarks.load(), 0);
    EXPECT_NEAR (valueOf (*first, idOfParameterNamed (*first, "Source 01 - Pitch Range")), 5.0, 1.0e-6);
    EXPECT_NEAR (valueOf (*first, idOfParameterNamed (*first, "Chop Size")), 4.0, 1.0e-6);

    const auto saved = first->saveState();
    ASSERT_GT (saved.size(), 9u);

    auto second = newInstance();
    ASSERT_TRUE (second->loadState (saved));
    second->pumpMainThread();
    EXPECT_GE (second->requests.valueRescans.load(), 1);
    EXPECT_EQ (second->saveState(), saved);
    EXPECT_EQ (second->requests.faultLogs.load(), 0) << logText (*second);
}

// "Master Control" copies a change to every source from JUCE's message loop, which
// the plug-in runs from the host's timer; the host hears of every copy.
TEST (ClapPlugin, MasterControlCopiesReachTheHostThroughItsTimer)
{
    auto host = newInstance();
    ASSERT_TRUE (host->loadState (demoState()));
    const auto gate1 = idOfParameterNamed (*host, "Source 01 - Gate");
    const auto gate2 = idOfParameterNamed (*host, "Source 02 - Gate");
    ASSERT_NEAR (valueOf (*host, gate2), 70.0, 1.0e-6);

    EventList changes;
    changes.addParameterValue (idOfParameterNamed (*host, "Master Control"), 1.0);
    changes.addParameterValue (gate1, 40.0);
    host->flushParameters (changes);
    host->pumpMainThread();
    const auto reported = host->flushParameters ({});

    EXPECT_NEAR (valueOf (*host, gate2), 40.0, 1.0e-3);
    EXPECT_TRUE (std::any_of (reported.begin(), reported.end(),
                              [gate2] (const auto& change)
                              { return change.first == gate2 && std::abs (change.second - 40.0) < 1.0e-3; }));
}

struct PlayCase
{
    const char* label;
    double tempo;
    bool offline;
};

void PrintTo (const PlayCase& playCase, std::ostream* out)
{
    *out << playCase.label;
}

class ClapPlayback : public ::testing::TestWithParam<PlayCase>
{
};

// The demo set-up played through the CLAP plug-in, in blocks of varying size under a
// playing transport, equals the renderer's file after the reported latency (the file
// holds 24-bit samples, clipped at full scale).
TEST_P (ClapPlayback, DemoSetUpEqualsTheRenderer)
{
    const auto& param = GetParam();
    const auto& reference = rendererOutput (param.tempo);
    ASSERT_EQ (reference.channels.size(), 2u);
    ASSERT_EQ (reference.sampleRate, 48000.0);
    const auto frames = (std::int64_t) reference.channels[0].size();
    ASSERT_GT (frames, 48000);

    letTheWrapperBuildItsOneTimeString();
    auto host = newInstance();
    ASSERT_TRUE (host->loadState (demoState()));
    if (param.offline)
    {
        const auto* render = host->extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
        ASSERT_NE (render, nullptr);
        ASSERT_TRUE (render->set (host->instance(), CLAP_RENDER_OFFLINE));
    }
    ASSERT_TRUE (host->activate (48000.0, 2048));
    const auto latency = host->latency();
    EXPECT_EQ (latency, expectedLatency (48000.0));

    Transport transport;
    transport.tempo = param.tempo;
    const auto played = host->play (latency + frames, { 1, 64, 480, 512, 2048, 37, 1000, 256 }, transport);
    host->deactivate();

    double largest = 0.0, loudest = 0.0;
    for (int c = 0; c < 2; ++c)
        for (std::int64_t n = 0; n < frames; ++n)
        {
            const float ours = std::clamp (played[(size_t) c][(size_t) (latency + n)], -1.0f, 1.0f);
            largest =
                std::max (largest, (double) std::abs (ours - reference.channels[(size_t) c][(size_t) n]));
            loudest = std::max (loudest, (double) std::abs (ours));
        }
    EXPECT_GT (loudest, 0.05);
    EXPECT_LT (largest, 1.0e-5);
    EXPECT_EQ (host->lastPlayAllocations, 0) << "heap allocations on the audio thread";
    std::printf ("[ %s ] largest difference %.3g, peak %.3f, blocking calls on the audio thread %ld\n",
                 param.label, largest, loudest, host->lastPlayBlockingCalls);
    EXPECT_EQ (host->requests.faultLogs.load(), 0) << logText (*host);
}

INSTANTIATE_TEST_SUITE_P (Cases, ClapPlayback,
                          ::testing::Values (PlayCase{ "RealTime120", 120.0, false },
                                             PlayCase{ "RealTime100", 100.0, false },
                                             PlayCase{ "Offline120", 120.0, true },
                                             PlayCase{ "Offline100", 100.0, true }),
                          [] (const auto& info) { return std::string (info.param.label); });

// Activation at each rate reports that rate's latency; a latency that changes asks
// the host for a restart and is announced at the next activation, one that does
// not change asks for nothing.
TEST (ClapPlugin, ActivatesAtEachRateAndAsksForARestartWhenTheLatencyChanges)
{
    auto host = newInstance();
    ASSERT_TRUE (host->loadState (demoState()));

    // The latency may only be asked while active: the previous activation's value.
    std::uint32_t before = 0;
    int restarts = host->requests.restarts.load();
    for (const double rate : { 44100.0, 48000.0, 96000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const int latencyChangesBefore = host->requests.latencyChanges.load();
        ASSERT_TRUE (host->activate (rate, 1024));
        const auto latency = host->latency();
        EXPECT_EQ (latency, expectedLatency (rate));

        EXPECT_EQ (host->requests.restarts.load(), restarts + (latency != before ? 1 : 0));
        restarts = host->requests.restarts.load();
        if (before != 0)
        {
            EXPECT_EQ (host->requests.latencyChanges.load(), latencyChangesBefore + 1);
        }
        before = latency;

        Transport transport;
        transport.sampleRate = rate;
        const auto played = host->play ((std::int64_t) rate, { 512, 1024, 100 }, transport);
        bool finite = true, sounding = false;
        for (const auto& channel : played)
            for (const float sample : channel)
            {
                finite = finite && std::isfinite (sample);
                sounding = sounding || std::abs (sample) > 0.01f;
            }
        EXPECT_TRUE (finite);
        EXPECT_TRUE (sounding);
        host->deactivate();
    }
    EXPECT_EQ (host->requests.faultLogs.load(), 0) << logText (*host);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    module = std::make_unique<ClapModule> (SLIVVER_CLAP_FILE);
    if (!module->ok())
    {
        std::fprintf (stderr, "cannot load %s: %s\n", SLIVVER_CLAP_FILE, module->error().c_str());
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    // JUCE inside the plug-in shuts down with the module's last instance.
    module.reset();
    return result;
}
