/*
 * Each test finds the bundle's first plug-in type through a JUCE format and instantiates it at 48
 * kHz with 512-sample blocks. The parameter names it reports are filtered against a fixed table of
 * 407 names. The state check sets two parameters on one instance, runs it briefly, saves its
 * state, restores that into a fresh instance and compares the values read back. The LV2 test
 * points HOME and LV2_PATH at a temporary folder while it runs. main interns X11 window-manager
 * atoms before JUCE starts and keeps JUCE initialised for every test.
 */
#include <gtest/gtest.h>

#include "HostSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <set>

// Loads the built VST3 and LV2 plug-ins through JUCE's hosting code, as a host
// would, and checks what a host sees: name, parameters, layouts and state.

namespace
{
// SLIVVER_ARTEFACTS_DIR comes from the build; both bundles are directories below it.
const juce::File artefacts{ SLIVVER_ARTEFACTS_DIR };

juce::File vst3Bundle()
{
    return artefacts.getChildFile ("VST3/Slivver.vst3");
}
juce::File lv2Bundle()
{
    return artefacts.getChildFile ("LV2/Slivver.lv2");
}

// The count comes to 407: 32 slots times 11 controls is 352, plus 7 globals is 359, plus 9
// three-band EQ names is 368, plus 3 per numbered band is 392, plus 3 more for each of bands 4 to
// 8 is 407.
std::set<juce::String> expectedParameterNames()
{
    static const char* sourceControls[] = { "Enabled",     "BPM",   "Reverse",     "Gate",
                                            "Probability", "Gain",  "Pitch Range", "Stretch",
                                            "Repeat",      "Start", "Stop" };
    std::set<juce::String> names;
    // Slot numbers are padded to two digits, so slot 3 gives names such as "Source 03 - Gate".
    for (int slot = 1; slot <= 32; ++slot)
        for (auto* control : sourceControls)
            names.insert ("Source " + juce::String (slot).paddedLeft ('0', 2) + " - " + control);
    for (auto* name : { "Chop Size", "Seed", "Play Random Parts", "Master Control", "Output EQ Enabled",
                        "Master Volume", "Declick Enabled" })
        names.insert (name);
    for (auto* band : { "Low", "Mid", "High" })
        for (auto* what : { "Frequency", "Gain", "Width" })
            names.insert (juce::String ("Output EQ ") + band + " " + what);
    for (int band = 1; band <= 8; ++band)
    {
        const auto prefix = "Output EQ Band " + juce::String (band).paddedLeft ('0', 2) + " ";
        for (auto* what : { "Enabled", "Filter Type", "Dynamic Range" })
            names.insert (prefix + what);
        // Bands 1 to 3 get only Enabled, Filter Type and Dynamic Range under this prefix; bands 4
        // to 8 get six names each.
        if (band > 3)
            for (auto* what : { "Frequency", "Gain", "Q" })
                names.insert (prefix + what);
    }
    return names;
}

// If the format finds no type, this returns nullptr without an expectation failing. A creation
// error is reported, but the instance is still returned so the caller's null check decides.
std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format,
                                                        const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Plug-in parameters that are ours, by name; a hosted VST3 adds JUCE's MIDI
// controller parameters, which we ignore here.
std::set<juce::String> ownParameterNames (juce::AudioPluginInstance& instance)
{
    // Names not in the table are dropped. Because the result is a set, a name reported twice
    // counts once.
    const auto expected = expectedParameterNames();
    std::set<juce::String> own;
    for (auto* parameter : instance.getParameters())
    {
        const auto name = parameter->getName (200);
        if (expected.count (name) > 0)
            own.insert (name);
    }
    return own;
}

// LV2 exchanges parameter values with the plug-in only while it runs, as hosts
// do between edits and saves: a state applied in one block reports its values
// in the next, so two blocks are run.
void runTwoBlocks (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 512);
    // At least two channels, so the LV2 instance has somewhere to write even if it reports fewer
    // outputs.
    juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
        instance.processBlock (buffer, midi);
    instance.releaseResources();

    // The LV2 host applies the plug-in's parameter messages on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}

void expectStateRoundTrip (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    auto first = instantiate (format, identifier);
    ASSERT_NE (first, nullptr);

    // Change a global and a per-source parameter, save, and restore into a fresh instance.
    juce::AudioProcessorParameter* seedParameter = nullptr;
    juce::AudioProcessorParameter* volumeParameter = nullptr;
    for (auto* parameter : first->getParameters())
    {
        if (parameter->getName (100) == "Seed")
            seedParameter = parameter;
        if (parameter->getName (100) == "Master Volume")
            volumeParameter = parameter;
    }
    ASSERT_NE (seedParameter, nullptr);
    ASSERT_NE (volumeParameter, nullptr);
    // These are normalised 0..1 values.
    seedParameter->setValueNotifyingHost (0.25f);
    volumeParameter->setValueNotifyingHost (0.5f);
    // The values are read back rather than taken as 0.25 and 0.5, so a parameter that snaps to its
    // steps still compares equal after the restore.
    const float savedSeed = seedParameter->getValue();
    const float savedVolume = volumeParameter->getValue();
    runTwoBlocks (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    // An empty or near-empty state block fails here, before a restore is tried.
    ASSERT_GT (state.getSize(), 9u);

    auto second = instantiate (format, identifier);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    runTwoBlocks (*second);

    // Parameters are matched by name, because the second instance owns its own parameter objects.
    for (auto* parameter : second->getParameters())
    {
        if (parameter->getName (100) == "Seed")
            EXPECT_NEAR (parameter->getValue(), savedSeed, 1.0e-6f);
        if (parameter->getName (100) == "Master Volume")
            EXPECT_NEAR (parameter->getValue(), savedVolume, 1.0e-6f);
    }
}
} // namespace

TEST (HostedVst3, LoadsWithNameParametersLayoutsAndState)
{
    ASSERT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName();
    juce::VST3PluginFormat format;
    auto instance = instantiate (format, vst3Bundle().getFullPathName());
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Slivver");
    EXPECT_TRUE (instance->acceptsMidi());
    // Only names from the table are counted here. The total checked two lines below may be higher
    // because the hosted VST3 adds JUCE's MIDI controller parameters.
    EXPECT_EQ (ownParameterNames (*instance).size(), expectedParameterNames().size());
    EXPECT_EQ (expectedParameterNames().size(), 407u);
    EXPECT_GE (instance->getParameters().size(), 407);

    juce::AudioProcessor::BusesLayout stereo, mono;
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // A host may offer the plug-in either a stereo or a mono output bus.
    EXPECT_TRUE (instance->checkBusesLayoutSupported (stereo));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (mono));

    expectStateRoundTrip (format, vst3Bundle().getFullPathName());
}

TEST (HostedLv2, LoadsFromTemporaryHomeWithParametersAndState)
{
    ASSERT_TRUE (lv2Bundle().isDirectory()) << lv2Bundle().getFullPathName();

    // The LV2 host looks plug-ins up by URI in ~/.lv2: give it a private home.
    juce::TemporaryFile home;
    // TemporaryFile only reserves a unique path, so the folder still has to be created.
    const auto homeDir = home.getFile();
    ASSERT_TRUE (homeDir.createDirectory());
    ASSERT_TRUE (lv2Bundle().copyDirectoryTo (homeDir.getChildFile (".lv2/Slivver.lv2")));
    // The current HOME is kept so it can be put back once the instance is gone.
    const juce::String previousHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    setenv ("HOME", homeDir.getFullPathName().toRawUTF8(), 1);
    setenv ("LV2_PATH", homeDir.getChildFile (".lv2").getFullPathName().toRawUTF8(), 1);

    {
        // The inner scope destroys the format and the instance before HOME is restored and the
        // folder is deleted.
        juce::LV2PluginFormat format;
        auto instance = instantiate (format, SLIVVER_LV2_URI);
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getName(), "Slivver");
        EXPECT_EQ (ownParameterNames (*instance).size(), 407u);

        // LV2 parameter IDs end in the plug-in's own parameter ID.
        bool foundSeedId = false;
        // Only parameters that expose a HostedAudioProcessorParameter ID are checked; one ID
        // ending in "seed" is enough.
        for (auto* parameter : instance->getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                foundSeedId = foundSeedId || withId->getParameterID().endsWith ("seed");
        EXPECT_TRUE (foundSeedId);

        expectStateRoundTrip (format, SLIVVER_LV2_URI);
    }

    setenv ("HOME", previousHome.toRawUTF8(), 1);
    homeDir.deleteRecursively();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // This has to run before the JUCE initialiser below, so the atoms exist before JUCE opens its
    // own display connection.
    slivver::host::internWindowManagerAtoms();
    // JUCE stays initialised for the whole run, which the message-thread pumping in runTwoBlocks
    // needs.
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
