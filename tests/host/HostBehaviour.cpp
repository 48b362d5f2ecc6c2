#include <gtest/gtest.h>

#include "HostSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// What real hosts do to a running instance, as a table of cases run through the
// built VST3 and LV2 plug-ins: rate changes, odd block lengths, repeated prepares,
// layout changes, offline rendering, editors opened while playing, two instances
// side by side. The instance plays two sine sources (441 Hz at 100 BPM) synced to
// 120 BPM, so every sounding output sample should be a 529.2 Hz sine at any rate.

namespace
{
using namespace slivver::host;

constexpr double sourceHz = 441.0, sourceBpm = 100.0, hostBpm = 120.0;
constexpr double syncedHz = sourceHz * hostBpm / sourceBpm;

enum class Format
{
    vst3,
    lv2
};

/** A playing transport at the host tempo. */
struct PlayHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (hostBpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
};

/** What a case needs around it: the host's plug-in formats and the two source
    files. Made for each case and gone before JUCE shuts down (the LV2 host's world
    must not outlive it). */
struct HostSession
{
    HostSession()
    {
        folder.createDirectory();
        for (const auto& [name, rate, channels] :
             { std::tuple<const char*, double, int>{ "sine_a.wav", 44100.0, 2 },
               { "sine_b.wav", 48000.0, 1 } })
        {
            juce::AudioBuffer<float> audio (channels, (int) (rate * 3));
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < audio.getNumSamples(); ++n)
                    audio.setSample (c, n, 0.5f * (float) std::sin (2.0 * M_PI * sourceHz * n / rate));
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                new juce::FileOutputStream (folder.getChildFile (name)), rate, (unsigned) channels, 24, {},
                0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
    }

    ~HostSession() { folder.deleteRecursively(); }

    PrivateLv2Path lv2Path;
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    const juce::File folder{ juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("slivver_host_" + juce::Uuid().toString()) };
};
std::unique_ptr<HostSession> session;

/** A saved set-up with both sources, synced to the host tempo, 1/4 chops. */
juce::MemoryBlock setUp (int seed)
{
    juce::XmlElement root ("SlivverState");
    root.setAttribute ("version", 10);
    root.setAttribute ("chopDivision", 3);
    root.setAttribute ("seed", seed);
    root.setAttribute ("syncTargetBpm", hostBpm);
    for (const char* name : { "sine_a.wav", "sine_b.wav" })
    {
        auto* source = root.createNewChildElement ("Source");
        source->setAttribute ("path", session->folder.getChildFile (name).getFullPathName());
        source->setAttribute ("bpm", sourceBpm);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

/** The plug-in's own state block in the form the host keeps it: JUCE's VST3 host
    stores the component's state (base64) in an XML document, its LV2 host a Turtle
    preset whose state string property holds the block (base64). The LV2 preset is
    the instance's own, with that one property replaced. */
juce::MemoryBlock hostFormatState (Format format, juce::AudioPluginInstance& instance,
                                   const juce::MemoryBlock& pluginState)
{
    juce::MemoryBlock result;
    if (format == Format::vst3)
    {
        juce::XmlElement root ("VST3PluginState");
        root.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (root, result);
        return result;
    }

    juce::MemoryBlock preset;
    instance.getStateInformation (preset);
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (preset.getData()), (int) preset.getSize());
    const auto key = juce::String (":StateString> \"");
    const int start = text.indexOf (key);
    const int end = start < 0 ? -1 : text.indexOfChar (start + key.length(), '"');
    EXPECT_GE (end, 0) << "no state string in the LV2 preset:\n" << text;
    if (end < 0)
        return result;
    const auto replaced =
        text.substring (0, start + key.length()) + pluginState.toBase64Encoding() + text.substring (end);
    result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return result;
}

std::unique_ptr<juce::AudioPluginInstance> load (Format format, int seed = 1337)
{
    juce::String error;
    auto instance = format == Format::vst3
                        ? instantiate (session->vst3, vst3Bundle().getFullPathName(), error)
                        : instantiate (session->lv2, SLIVVER_LV2_URI, error);
    EXPECT_NE (instance, nullptr) << error;
    if (instance != nullptr)
    {
        const auto state = hostFormatState (format, *instance, setUp (seed));
        instance->setStateInformation (state.getData(), (int) state.getSize());
    }
    return instance;
}

/** What one run put out, channel by channel. */
struct Output
{
    double rate = 48000.0;
    std::vector<std::vector<float>> channels;

    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

/** A host's side of one instance: its transport and everything it put out. Plays
    from a note-on at the start, in blocks cycling through a list of lengths
    (zero-length blocks included), as a prepared host would. */
class Player
{
public:
    Player (juce::AudioPluginInstance& p, double rate)
        : instance (p)
    {
        out.rate = rate;
        out.channels.resize ((size_t) instance.getTotalNumOutputChannels());
        instance.setPlayHead (&playHead);
    }

    ~Player() { instance.setPlayHead (nullptr); }

    /** Appends `seconds` of output. */
    void run (const std::vector<int>& blocks, double seconds)
    {
        const auto total = out.length() + (size_t) std::llround (seconds * out.rate);
        for (size_t i = 0; out.length() < total; ++i)
        {
            const int numSamples = blocks[i % blocks.size()];
            juce::AudioBuffer<float> buffer (
                std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                numSamples);
            buffer.clear();
            juce::MidiBuffer midi;
            if (!noteSent && numSamples > 0)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
                noteSent = true;
            }
            instance.processBlock (buffer, midi);
            for (size_t c = 0; c < out.channels.size(); ++c)
                out.channels[c].insert (out.channels[c].end(), buffer.getReadPointer ((int) c),
                                        buffer.getReadPointer ((int) c) + numSamples);
            playHead.ppq += numSamples / out.rate * hostBpm / 60.0;
        }
    }

    Output out;

private:
    juce::AudioPluginInstance& instance;
    PlayHead playHead;
    bool noteSent = false;
};

Output play (juce::AudioPluginInstance& instance, double rate, const std::vector<int>& blocks, double seconds)
{
    Player player (instance, rate);
    player.run (blocks, seconds);
    return player.out;
}

/** Checks that the output is finite, sounds through most of its second half and is
    the synced sine: positive-going zero crossings per second of sounding audio. */
void expectSyncedSine (const Output& out, const char* what)
{
    SCOPED_TRACE (what);
    ASSERT_FALSE (out.channels.empty());
    for (const auto& channel : out.channels)
    {
        size_t sounding = 0, crossings = 0;
        for (size_t n = 0; n < channel.size(); ++n)
        {
            ASSERT_TRUE (std::isfinite (channel[n])) << "sample " << n;
            if (n < channel.size() / 2)
                continue;
            sounding += std::abs (channel[n]) > 1.0e-3f ? 1 : 0;
            crossings += channel[n - 1] < 0.0f && channel[n] >= 0.0f ? 1 : 0;
        }
        const auto half = channel.size() - channel.size() / 2;
        EXPECT_GT (sounding, half * 8 / 10) << "the second half sounds";
        const double hz = crossings / (sounding / out.rate);
        EXPECT_NEAR (hz, syncedHz, syncedHz * 0.03) << "at " << out.rate << " Hz";
    }
}

/** Largest difference between two runs of the same length and channel count. */
float largestDifference (const Output& a, const Output& b)
{
    EXPECT_EQ (a.channels.size(), b.channels.size());
    EXPECT_EQ (a.length(), b.length());
    float largest = 0.0f;
    for (size_t c = 0; c < std::min (a.channels.size(), b.channels.size()); ++c)
        for (size_t n = 0; n < std::min (a.length(), b.length()); ++n)
            largest = std::max (largest, std::abs (a.channels[c][n] - b.channels[c][n]));
    return largest;
}

// Runs of the same set-up must agree to within rounding.
constexpr float sameOutput = 1.0e-5f;

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

//==============================================================================
void sampleRateChanges (Format format)
{
    auto instance = load (format);
    ASSERT_NE (instance, nullptr);
    bool first = true;
    for (const double rate : { 44100.0, 96000.0, 48000.0 })
    {
        if (!first)
            instance->releaseResources();
        first = false;
        instance->prepareToPlay (rate, 512);
        const auto out = play (*instance, rate, { 512 }, 2.0);
        expectSyncedSine (out, ("at " + juce::String (rate) + " Hz").toRawUTF8());
    }
    instance->releaseResources();
}

void longAndEmptyBlocks (Format format)
{
    auto instance = load (format);
    ASSERT_NE (instance, nullptr);

    // LV2 hands the plug-in the host's own buffers, so a host may exceed what it
    // announced. The VST3 client of JUCE 7.0.5 maps every block into a scratch buffer
    // sized by the announced maximum and overruns it on a longer block, before any
    // of our code runs; a VST3 host must keep to its maximum, and gets odd lengths
    // up to it and empty blocks here.
    if (format == Format::lv2)
    {
        instance->prepareToPlay (48000.0, 256);
        const auto out = play (*instance, 48000.0, { 0, 1024, 256, 0, 4096, 100, 3000, 0, 2048 }, 3.0);
        expectSyncedSine (out, "blocks up to 16 times the announced size, and empty ones");
    }
    else
    {
        instance->prepareToPlay (48000.0, 1024);
        const auto out = play (*instance, 48000.0, { 0, 1024, 256, 0, 1, 100, 777, 0, 1023 }, 3.0);
        expectSyncedSine (out, "blocks of odd lengths up to the announced size, and empty ones");
    }
    instance->releaseResources();
}

void prepareTwice (Format format)
{
    auto twice = load (format);
    auto once = load (format);
    ASSERT_TRUE (twice != nullptr && once != nullptr);
    twice->prepareToPlay (48000.0, 512);
    twice->prepareToPlay (48000.0, 512);
    once->prepareToPlay (48000.0, 512);
    const auto a = play (*twice, 48000.0, { 512 }, 2.0);
    const auto b = play (*once, 48000.0, { 512 }, 2.0);
    expectSyncedSine (a, "prepared twice");
    EXPECT_LE (largestDifference (a, b), sameOutput) << "a second prepare starts afresh";
}

void layoutChanges (Format format)
{
    auto instance = load (format);
    auto reference = load (format);
    ASSERT_TRUE (instance != nullptr && reference != nullptr);

    juce::AudioProcessor::BusesLayout mono, stereo;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());

    instance->prepareToPlay (48000.0, 512);
    expectSyncedSine (play (*instance, 48000.0, { 512 }, 1.0), "stereo");
    instance->releaseResources();

    // LV2 declares its ports once: a host cannot re-lay them out, and the plug-in
    // has to keep working after the refusal.
    const bool monoAccepted = instance->setBusesLayout (mono);
    EXPECT_EQ (monoAccepted, format == Format::vst3);
    if (monoAccepted)
    {
        instance->prepareToPlay (48000.0, 512);
        const auto out = play (*instance, 48000.0, { 512 }, 2.0);
        pump (100); // latency changes reach the host through its message thread
        EXPECT_EQ (out.channels.size(), 1u);
        EXPECT_EQ (instance->getLatencySamples(), 0) << "a mono bus bypasses the shifter";
        expectSyncedSine (out, "mono");
        instance->releaseResources();
        ASSERT_TRUE (instance->setBusesLayout (stereo));
    }

    instance->prepareToPlay (48000.0, 512);
    reference->prepareToPlay (48000.0, 512);
    const auto back = play (*instance, 48000.0, { 512 }, 2.0);
    EXPECT_EQ (back.channels.size(), 2u);
    EXPECT_LE (largestDifference (back, play (*reference, 48000.0, { 512 }, 2.0)), sameOutput)
        << "back in stereo, it plays as a fresh stereo instance";
    // An LV2 host learns the latency from an output port while the plug-in runs.
    pump (100);
    EXPECT_EQ (instance->getLatencySamples(), reference->getLatencySamples());
    EXPECT_GT (instance->getLatencySamples(), 0) << "stereo passes the shifter";
}

void offlineEqualsRealTime (Format format)
{
    // Offline in blocks of 512, and in real time in blocks of several sizes under an
    // announced maximum of 8192: both report the pitch shifter's own latency (60 ms),
    // which does not grow with the announced maximum, and play the same samples.
    auto offline = load (format);
    auto realTime = load (format);
    ASSERT_TRUE (offline != nullptr && realTime != nullptr);
    offline->setNonRealtime (true);
    offline->prepareToPlay (44100.0, 512);
    realTime->prepareToPlay (44100.0, 8192);
    auto a = play (*offline, 44100.0, { 512 }, 3.0);
    expectSyncedSine (a, "offline");
    auto b = play (*realTime, 44100.0, { 64, 100, 512, 4096, 1000 }, 3.0);
    pump (100); // an LV2 host learns the latency while the plug-in runs

    EXPECT_EQ (offline->getLatencySamples(), 2646);
    EXPECT_EQ (realTime->getLatencySamples(), 2646);
    // The runs end at a block's end, so they may be a few samples apart in length.
    const size_t length = std::min (a.length(), b.length());
    for (auto* out : { &a, &b })
        for (auto& channel : out->channels)
            channel.resize (length);
    EXPECT_LE (largestDifference (a, b), sameOutput);
}

/** Plays in real time on its own thread, as the host's audio thread, until finished. */
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& instance)
        : player ((instance.prepareToPlay (48000.0, 512), instance), 48000.0)
    {
        thread = std::thread (
            [this]
            {
                while (!stop.load())
                {
                    player.run ({ 512 }, 512 / 48000.0);
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            });
    }
    ~AudioThread() { finish(); }

    void finish()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
    }

    Player player;
    std::atomic<bool> stop{ false };
    std::thread thread;
};

std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance, int width,
                                                        int height)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The plug-in's view announces its own size once attached; the host's resize
    // (a user dragging the window) comes after that.
    pump (200);
    editor->setSize (width, height);
    return editor;
}

void editorWhilePlaying (Format format)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    auto instance = load (format);
    ASSERT_NE (instance, nullptr);
    AudioThread audio (*instance);
    for (int round = 0; round < 3; ++round)
    {
        auto editor = openEditor (*instance, 760, 620);
        ASSERT_NE (editor, nullptr);
        pump (400);
        EXPECT_TRUE (editor->isShowing());
        editor.reset();
        pump (100);
    }
    audio.finish();
    expectSyncedSine (audio.player.out, "while editors opened and closed");
}

void twoInstancesWithEditors (Format format)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    auto a = load (format, 7), b = load (format, 99);
    auto soloA = load (format, 7), soloB = load (format, 99);
    ASSERT_TRUE (a && b && soloA && soloB);

    auto editorA = openEditor (*a, 760, 620);
    auto editorB = openEditor (*b, 1100, 900);
    ASSERT_TRUE (editorA != nullptr && editorB != nullptr);
    pump (500);
    EXPECT_EQ (editorA->getBounds().getWidth(), 760);
    EXPECT_EQ (editorA->getBounds().getHeight(), 620);
    EXPECT_EQ (editorB->getBounds().getWidth(), 1100);
    EXPECT_EQ (editorB->getBounds().getHeight(), 900);

    // Interleaved block by block, each must play exactly as it does alone.
    for (auto* instance : { a.get(), b.get(), soloA.get(), soloB.get() })
        instance->prepareToPlay (48000.0, 512);
    Player playerA (*a, 48000.0), playerB (*b, 48000.0);
    for (int i = 0; i < 200; ++i)
    {
        playerA.run ({ 512 }, 512 / 48000.0);
        playerB.run ({ 512 }, 512 / 48000.0);
    }
    const double seconds = 200 * 512 / 48000.0;
    expectSyncedSine (playerA.out, "first instance");
    EXPECT_LE (largestDifference (playerA.out, play (*soloA, 48000.0, { 512 }, seconds)), sameOutput);
    EXPECT_LE (largestDifference (playerB.out, play (*soloB, 48000.0, { 512 }, seconds)), sameOutput);
    EXPECT_GT (largestDifference (playerA.out, playerB.out), 0.01f)
        << "the seeds differ, so must the patterns";

    EXPECT_EQ (editorA->getWidth(), 760) << "one editor's size does not leak into the other";
    editorA.reset();
    editorB.reset();
    pump (100);
}

struct HostCase
{
    const char* name;
    void (*run) (Format);
};

const HostCase hostCases[] = {
    { "SampleRateChangesWithSourcesSynced", sampleRateChanges },
    { "BlocksLongerThanAnnouncedAndEmpty", longAndEmptyBlocks },
    { "PrepareTwiceWithoutRelease", prepareTwice },
    { "MonoAndStereoLayouts", layoutChanges },
    { "OfflineRenderingEqualsRealTime", offlineEqualsRealTime },
    { "EditorOpenedAndClosedWhilePlaying", editorWhilePlaying },
    { "TwoInstancesWithEditorsOfDifferentSizes", twoInstancesWithEditors },
};

class HostBehaviour : public ::testing::TestWithParam<std::tuple<Format, int>>
{
};

TEST_P (HostBehaviour, Case)
{
    const auto [format, index] = GetParam();
    if (format == Format::vst3)
        ASSERT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName();
    else
        ASSERT_TRUE (lv2Bundle().isDirectory()) << lv2Bundle().getFullPathName();

    session = std::make_unique<HostSession>();
    ASSERT_TRUE (session->lv2Path.ok());
    hostCases[index].run (format);
    session.reset();
}

std::string caseName (const ::testing::TestParamInfo<std::tuple<Format, int>>& info)
{
    const auto format = std::get<0> (info.param);
    return std::string (format == Format::vst3 ? "Vst3_" : "Lv2_") + hostCases[std::get<1> (info.param)].name;
}

INSTANTIATE_TEST_SUITE_P (Table, HostBehaviour,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Range (0, (int) std::size (hostCases))),
                          caseName);
} // namespace
