#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "support/SourceFixtures.h"

#include <memory>

// What the processor tells its plug-in wrapper beyond parameter changes: a source
// added, removed or synced to the host tempo marks the host's project as changed (and a CLAP
// host rereads the values, as the new source's slot was written silently); a restore
// from the host's own project marks nothing, and asks only a CLAP host to reread the
// values. The wrappers turn these into the host calls of their format.

namespace
{
using slivver::testing::TemporaryFolder;

struct WrapperRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        dirtyMarks += details.nonParameterStateChanged ? 1 : 0;
        valueRescans += details.programChanged ? 1 : 0;
    }
    int dirtyMarks = 0, valueRescans = 0;
};

/** A processor as the given wrapper creates it: the CLAP wrapper sets the extensions'
    flag while it constructs the processor, so is_clap is true from the start. */
std::unique_ptr<SlivverAudioProcessor> makeProcessor (bool asClap)
{
    clap_juce_extensions::clap_properties::building_clap = asClap;
    auto processor = std::make_unique<SlivverAudioProcessor>();
    clap_juce_extensions::clap_properties::building_clap = false;
    return processor;
}

class HostNotifications : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        for (const char* name : { "a.wav", "b.wav" })
            ASSERT_TRUE (slivver::testing::writeAudioFile (
                folder.file (name), slivver::testing::makeSine (220.0, 1.0, 44100.0), 44100.0));
    }

    TemporaryFolder folder;
};
} // namespace

TEST_P (HostNotifications, SourcesAddedOrRemovedMarkTheProjectChanged)
{
    const bool clap = GetParam();
    auto processor = makeProcessor (clap);
    EXPECT_EQ (processor->is_clap, clap);
    WrapperRecorder wrapper;
    processor->addListener (&wrapper);

    ASSERT_TRUE (processor->loadSourceFile (folder.file ("a.wav")));
    EXPECT_EQ (wrapper.dirtyMarks, 1);
    EXPECT_EQ (wrapper.valueRescans, clap ? 1 : 0);

    // A refused file (the same path again) changes nothing and reports nothing.
    EXPECT_FALSE (processor->loadSourceFile (folder.file ("a.wav")));
    EXPECT_EQ (wrapper.dirtyMarks, 1);

    // Sync To Host changes the saved set-up (its target tempo) too; a sync with
    // nothing to do does not.
    processor->setSourceParameterValue (0, SlivverAudioProcessor::SourceControl::bpm, 120.0);
    ASSERT_EQ (processor->syncAllSourcesToBpm (130.0), 1);
    EXPECT_EQ (wrapper.dirtyMarks, 2);
    processor->setSourceParameterValue (0, SlivverAudioProcessor::SourceControl::bpm, 0.0);
    EXPECT_EQ (processor->syncAllSourcesToBpm (130.0), 0);
    EXPECT_EQ (wrapper.dirtyMarks, 2);

    processor->removeSource (0);
    EXPECT_EQ (wrapper.dirtyMarks, 3);
    processor->removeSource (5);
    EXPECT_EQ (wrapper.dirtyMarks, 3);

    processor->removeListener (&wrapper);
}

TEST_P (HostNotifications, ARestoreMarksNothingAndAsksOnlyAClapHostToRereadTheValues)
{
    const bool clap = GetParam();
    juce::MemoryBlock saved;
    {
        auto source = makeProcessor (false);
        ASSERT_TRUE (source->loadSourceFile (folder.file ("a.wav")));
        ASSERT_TRUE (source->loadSourceFile (folder.file ("b.wav")));
        source->getStateInformation (saved);
    }

    auto processor = makeProcessor (clap);
    WrapperRecorder wrapper;
    processor->addListener (&wrapper);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (processor->getNumSources(), 2);
    EXPECT_EQ (wrapper.dirtyMarks, 0);
    EXPECT_EQ (wrapper.valueRescans, clap ? 1 : 0);

    // After the restore, the window's changes are reported again.
    processor->removeSource (1);
    EXPECT_EQ (wrapper.dirtyMarks, 1);
    processor->removeListener (&wrapper);
}

INSTANTIATE_TEST_SUITE_P (Wrappers, HostNotifications, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Clap" : "OtherFormats"; });
