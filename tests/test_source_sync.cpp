/*
 * Checks that syncAllSourcesToBpm resamples each loaded source to a target tempo from its decoded
 * audio, keeps the two source lists paired by index, and leaves everything untouched when no
 * source qualifies. It also checks the length and interpolation rules of the tempo resampler, and
 * how selectSourceAudio picks synced or decoded audio from the host tempo. The fixture writes
 * straight into the processor's sources and loadedSources under sourcesLock, so each test starts
 * from a known list without the loader.
 */
#include "engine/BufferSelection.h"
#include "engine/SlivverAudioProcessor.h"
#include "sources/TempoResampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Processor = SlivverAudioProcessor;

namespace
{
// Each channel rises with its own slope, (c + 1) * slope per sample, so a swapped channel or a
// mismatched length gives different sample values.
std::shared_ptr<juce::AudioBuffer<float>> ramp (int channels, int length, float slope = 1.0e-4f)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            buffer->setSample (c, n, (float) (c + 1) * slope * (float) n);
    return buffer;
}

class SourceSync : public ::testing::Test
{
protected:
    Processor processor;

    /** Puts a source straight into both lists, as the loader would leave it. */
    void addSource (const juce::String& path, double bpm, std::shared_ptr<juce::AudioBuffer<float>> buffer)
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        Processor::SourceData data;
        data.path = path;
        data.bpm = bpm;
        // The slot is the record's index at the time it is added, which keeps sources and
        // loadedSources paired entry for entry.
        data.parameterSlot = (int) processor.sources.size();
        processor.sources.push_back (data);

        Processor::LoadedSource loaded;
        loaded.path = path;
        loaded.buffer = std::move (buffer);
        loaded.bpm = bpm;
        processor.loadedSources.push_back (loaded);
    }

    Processor::LoadedSource loadedAt (size_t index)
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        // Returns a copy taken under the lock, so a test can read it while another thread edits
        // the lists.
        return processor.loadedSources.at (index);
    }
};
} // namespace

TEST_F (SourceSync, ResamplesSourcesWithATempoAndSharesThoseAlreadyThere)
{
    addSource ("/a.wav", 90.0, ramp (2, 40000));
    addSource ("/b.wav", 0.0, ramp (2, 40000));
    addSource ("/c.wav", 120.0, ramp (1, 30000));
    processor.retriggerPending.store (false);

    // Only a and c count: b has no tempo. a is resampled from 90 to 120, which gives 40000 * 90 /
    // 120 = 30000 samples, and c, already at 120, shares its decoded buffer.
    EXPECT_EQ (processor.syncAllSourcesToBpm (120.0), 2);

    const auto a = loadedAt (0), b = loadedAt (1), c = loadedAt (2);
    ASSERT_NE (a.syncedBuffer, nullptr);
    EXPECT_NE (a.syncedBuffer, a.buffer);
    EXPECT_EQ (a.syncedBuffer->getNumSamples(), 30000);
    EXPECT_EQ (a.syncedBuffer->getNumChannels(), 2);
    EXPECT_EQ (a.syncedBpm, 120.0);
    EXPECT_EQ (b.syncedBuffer, nullptr);
    EXPECT_EQ (b.syncedBpm, 0.0);
    EXPECT_EQ (c.syncedBuffer, c.buffer);
    EXPECT_EQ (c.syncedBpm, 120.0);

    EXPECT_EQ (processor.syncTargetBpm.load(), 120.0);
    EXPECT_TRUE (processor.retriggerPending.load());
    EXPECT_EQ (processor.getSource (0).bpm, 90.0); // the record keeps its own tempo
}

TEST_F (SourceSync, ResamplesFromTheDecodedAudioEachTime)
{
    const auto decoded = ramp (2, 88200, 1.0e-5f);
    addSource ("/loop.wav", 100.0, decoded);

    ASSERT_EQ (processor.syncAllSourcesToBpm (120.0), 1);
    EXPECT_EQ (loadedAt (0).syncedBuffer->getNumSamples(), 73500);

    // Resampling the 73500-sample result from 120 to 80 would also give 110250 samples, so the
    // sample-by-sample comparison below, not the length, shows the decoded audio is the input.
    ASSERT_EQ (processor.syncAllSourcesToBpm (80.0), 1);
    const auto synced = loadedAt (0).syncedBuffer;
    ASSERT_EQ (synced->getNumSamples(), 110250);
    EXPECT_EQ (loadedAt (0).buffer, decoded);

    juce::AudioBuffer<float> direct (2, 110250);
    slivver::resampleToTempo (*decoded, 100.0, 80.0, direct);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 110250; ++n)
            ASSERT_EQ (synced->getSample (c, n), direct.getSample (c, n)) << c << " " << n;
}

TEST_F (SourceSync, NothingChangesWithoutATargetOrAnEligibleSource)
{
    addSource ("/a.wav", 90.0, ramp (1, 1000));
    addSource ("/untimed.wav", 0.0, ramp (1, 1000));
    addSource ("/empty.wav", 100.0, std::make_shared<juce::AudioBuffer<float>> (1, 0));
    addSource ("/none.wav", 100.0, nullptr);
    processor.syncTargetBpm.store (95.0);
    processor.retriggerPending.store (false);

    // A target of zero or below is refused before any source is looked at, and the stored target
    // and retrigger flag keep their earlier values.
    EXPECT_EQ (processor.syncAllSourcesToBpm (0.0), 0);
    EXPECT_EQ (processor.syncAllSourcesToBpm (-120.0), 0);
    EXPECT_EQ (loadedAt (0).syncedBuffer, nullptr);
    EXPECT_EQ (processor.syncTargetBpm.load(), 95.0);
    EXPECT_FALSE (processor.retriggerPending.load());

    {
        const juce::ScopedLock lock (processor.sourcesLock);
        processor.loadedSources.erase (processor.loadedSources.begin());
        processor.sources.erase (processor.sources.begin());
    }
    // The three sources left cannot be synced: one has no tempo, one has an empty buffer and one
    // has no buffer. With none synced, the target is not stored either.
    EXPECT_EQ (processor.syncAllSourcesToBpm (120.0), 0);
    EXPECT_EQ (processor.syncTargetBpm.load(), 95.0);
    EXPECT_FALSE (processor.retriggerPending.load());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (loadedAt (i).syncedBuffer, nullptr);
}

TEST (TempoResampler, LengthsFollowTheTempoRatio)
{
    EXPECT_EQ (slivver::tempoResampledLength (88200, 100.0, 120.0), 73500);
    EXPECT_EQ (slivver::tempoResampledLength (88200, 100.0, 80.0), 110250);
    // 3 * 100 / 120 = 2.5, which rounds up to 3.
    EXPECT_EQ (slivver::tempoResampledLength (3, 100.0, 120.0), 3); // 2.5 rounds away from zero
    // 1 * 70 / 300 is about 0.23, and the result is held at one sample.
    EXPECT_EQ (slivver::tempoResampledLength (1, 70.0, 300.0), 1);  // never below one
    EXPECT_EQ (slivver::tempoResampledLength (5, 100.0, 999.0), 1);
}

TEST (TempoResampler, KeepsTheEndsAndInterpolatesSmoothly)
{
    constexpr int length = 1000;
    juce::AudioBuffer<float> source (1, length);
    for (int n = 0; n < length; ++n)
        source.setSample (0, n, 0.25f + 0.001f * (float) n);

    // Slower: the output runs past the last input position, which repeats the last sample.
    const int slowLength = slivver::tempoResampledLength (length, 120.0, 90.0);
    juce::AudioBuffer<float> slow (1, slowLength);
    slivver::resampleToTempo (source, 120.0, 90.0, slow);
    EXPECT_EQ (slow.getSample (0, 0), source.getSample (0, 0));
    EXPECT_EQ (slow.getSample (0, slowLength - 1), source.getSample (0, length - 1));
    // Catmull-Rom reproduces a straight line wherever all four neighbours exist.
    for (int j = 2; j < slowLength - 4; ++j)
        ASSERT_NEAR (slow.getSample (0, j), 0.25f + 0.001f * (float) (j * 0.75), 2.0e-6f) << j;

    // Faster, stereo: each channel is resampled on its own.
    juce::AudioBuffer<float> stereo (2, length);
    for (int n = 0; n < length; ++n)
    {
        stereo.setSample (0, n, (float) n);
        stereo.setSample (1, n, -(float) n);
    }
    juce::AudioBuffer<float> fast (2, slivver::tempoResampledLength (length, 100.0, 200.0));
    slivver::resampleToTempo (stereo, 100.0, 200.0, fast);
    // At double tempo each output lands on an even input sample (position 2j), so no interpolation
    // takes place and the values match exactly.
    ASSERT_EQ (fast.getNumSamples(), 500);
    for (int j = 0; j < 500; ++j)
    {
        ASSERT_FLOAT_EQ (fast.getSample (0, j), (float) (2 * j));
        ASSERT_FLOAT_EQ (fast.getSample (1, j), -(float) (2 * j));
    }

    // The Catmull-Rom weights at a half-way point: -1/16, 9/16, 9/16, -1/16.
    juce::AudioBuffer<float> spike (1, 8);
    spike.clear();
    spike.setSample (0, 3, 1.0f);
    juce::AudioBuffer<float> half (1, 16);
    // Halving the tempo gives a step of 0.5. Output 6 reads input 3, the spike itself. Outputs 5
    // and 7 read positions 2.5 and 3.5, where the spike is an inner neighbour. Outputs 3 and 9
    // read 1.5 and 4.5, where it is an outer neighbour.
    slivver::resampleToTempo (spike, 100.0, 50.0, half);
    EXPECT_FLOAT_EQ (half.getSample (0, 6), 1.0f);
    EXPECT_FLOAT_EQ (half.getSample (0, 5), 0.5625f);
    EXPECT_FLOAT_EQ (half.getSample (0, 7), 0.5625f);
    EXPECT_FLOAT_EQ (half.getSample (0, 3), -0.0625f);
    EXPECT_FLOAT_EQ (half.getSample (0, 9), -0.0625f);
}

namespace
{
struct SelectionCase
{
    double hostTempo;
    bool synced;
};

class BufferSelection : public ::testing::TestWithParam<SelectionCase>
{
};
} // namespace

TEST_P (BufferSelection, SyncedAudioOnlyWhileTheHostKeepsTheTarget)
{
    Processor::LoadedSource source;
    source.buffer = ramp (1, 10);
    source.bpm = 100.0;
    source.syncedBuffer = ramp (1, 8);
    source.syncedBpm = 128.0;

    const auto selected = slivver::selectSourceAudio (source, GetParam().hostTempo);
    EXPECT_EQ (selected.buffer, GetParam().synced ? source.syncedBuffer : source.buffer);
    EXPECT_EQ (selected.bpm, GetParam().synced ? 128.0 : 100.0);
}

// 127.995 and 128.005 still count as the target of 128, while 127.98 and 128.02 do not, which
// places the tolerance between 0.005 and 0.02 BPM.
INSTANTIATE_TEST_SUITE_P (HostTempi, BufferSelection,
                          ::testing::Values (SelectionCase{ 128.0, true }, SelectionCase{ 127.995, true },
                                             SelectionCase{ 128.005, true }, SelectionCase{ 127.98, false },
                                             SelectionCase{ 128.02, false }, SelectionCase{ 120.0, false }),
                          [] (const ::testing::TestParamInfo<SelectionCase>& info)
                          {
                              // 127.995 -> "host_127_995"
                              auto name = "host_" + juce::String (info.param.hostTempo, 3);
                              // Test names may not contain '.', so the three-decimal tempo has its
                              // point replaced.
                              return name.replaceCharacter ('.', '_').toStdString();
                          });

TEST (BufferSelectionRule, NeedsABufferAndATarget)
{
    Processor::LoadedSource source;
    source.buffer = ramp (1, 10);
    source.bpm = 128.0;
    source.syncedBpm = 128.0;
    // Even when the host tempo matches syncedBpm, the decoded buffer is used while there is no
    // synced copy.
    EXPECT_EQ (slivver::selectSourceAudio (source, 128.0).buffer, source.buffer); // no synced copy

    source.syncedBuffer = ramp (1, 10);
    source.syncedBpm = 0.0;
    EXPECT_EQ (slivver::selectSourceAudio (source, 0.0).buffer, source.buffer); // no target
    // A target of -1 never applies, even with true as the first argument.
    EXPECT_FALSE (slivver::syncedAudioApplies (true, -1.0, -1.0));
    EXPECT_TRUE (slivver::syncedAudioApplies (true, 128.0, 127.995));
    EXPECT_FALSE (slivver::syncedAudioApplies (true, 128.0, 127.98));
}

TEST_F (SourceSync, SwitchesBetweenSyncedAndDecodedAudioWithTheHostTempo)
{
    addSource ("/beat.wav", 100.0, ramp (2, 4410));
    ASSERT_EQ (processor.syncAllSourcesToBpm (128.0), 1);
    const auto source = loadedAt (0);

    // Ending on 128 again shows that the choice is made fresh for each host tempo and comes back
    // to the synced copy.
    for (const auto& [host, synced] : { std::pair{ 128.0, true }, std::pair{ 127.995, true },
                                        std::pair{ 127.98, false }, std::pair{ 128.0, true } })
        EXPECT_EQ (slivver::selectSourceAudio (source, host).buffer,
                   synced ? source.syncedBuffer : source.buffer)
            << host;
}

TEST_F (SourceSync, ResultsReachTheRightSourceWhileTheListChanges)
{
    // Each path has its own tempo and length, so a result published to the wrong
    // source would show in its length.
    const auto pathFor = [] (int i) { return "/loop" + juce::String (i) + ".wav"; };
    // Source i gets a tempo of 90 + 7i and a length of 20000 + 1000i, so no two sources share a
    // tempo or a length.
    for (int i = 0; i < 6; ++i)
        addSource (pathFor (i), 90.0 + 7.0 * i, ramp (2, 20000 + 1000 * i));

    std::atomic<bool> done{ false };
    std::thread editor (
        [&]
        {
            for (int round = 0; round < 40; ++round)
            {
                const int index = round % 6;
                const auto source = loadedAt ((size_t) index);
                // The source is removed and then appended at the end, so indices shift under each
                // sync that runs at the same time. Re-adding it through addSource brings it back
                // without a synced copy.
                processor.removeSource (index);
                addSource (source.path, source.bpm, source.buffer);
            }
            done.store (true);
        });

    int syncs = 0;
    // Syncing alternates between 120 and 125 until the editor finishes, and runs at least five
    // times so that some syncs happen even if the editor finishes first.
    while (!done.load() || syncs < 5)
        processor.syncAllSourcesToBpm (syncs++ % 2 == 0 ? 120.0 : 125.0);
    editor.join();

    const juce::ScopedLock lock (processor.sourcesLock);
    ASSERT_EQ (processor.sources.size(), 6u);
    ASSERT_EQ (processor.loadedSources.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        const auto& source = processor.loadedSources[i];
        EXPECT_EQ (source.path, processor.sources[i].path);
        // Sources re-added after their last sync have no synced copy, so only their pairing with
        // the record is checked.
        if (source.syncedBuffer == nullptr)
            continue;
        EXPECT_EQ (
            source.syncedBuffer->getNumSamples(),
            slivver::tempoResampledLength (source.buffer->getNumSamples(), source.bpm, source.syncedBpm))
            << source.path;
    }
}
