/*
 * Exercises the four-bar export against a live processor that holds two generated loops. The tests
 * cover file length and WAV format per tempo and sample rate, rejection of out-of-range input, and
 * export file naming. They also check sample-for-sample agreement with a reset processor played
 * block by block through processBlock. The fixture writes both loops to a temporary folder, then
 * loads them with a few non-default source settings and a fixed seed, and every render runs from
 * that live processor. The last test checks what the private render copy shares with the live
 * processor and when it resamples.
 */
#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "export/FourBarRender.h"
#include "support/SourceFixtures.h"

#include <cmath>

using Control = SlivverAudioProcessor::SourceControl;

namespace
{
struct WavContents
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    // This starts true, so a file that fails to open also fails the integer-PCM check.
    bool usesFloatingPoint = true;
};

WavContents readWav (const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    // An unreadable file returns an empty buffer and a sample rate of 0, which the length and rate
    // checks then reject.
    if (reader == nullptr)
        return contents;

    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = reader->bitsPerSample;
    contents.usesFloatingPoint = reader->usesFloatingPointData;
    return contents;
}

// Raw bytes, used to compare two renders exactly.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Two loops loaded into a live processor with a few non-default settings. */
class Render : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drums = folder.file ("drums.wav");
        bass = folder.file ("bass.wav");
        // Four seconds of stereo drums at 44.1 kHz and a 55 Hz mono sine at 48 kHz, both 24-bit.
        // The two sources therefore differ in rate and in channel count.
        ASSERT_TRUE (slivver::testing::writeAudioFile (
            drums, slivver::testing::synthesizeDrumPattern (120.0, 4.0, 44100.0, 2, 3), 44100.0, 24));
        ASSERT_TRUE (slivver::testing::writeAudioFile (
            bass, slivver::testing::makeSine (55.0, 4.0, 48000.0, 1, 0.4f), 48000.0, 24));
        setUp (live);
    }

    void setUp (SlivverAudioProcessor& processor) const
    {
        // The loops load at 120 and 95 BPM. The lines below move source 0's reverse, source 1's
        // pitch range and repeat, and the seed away from their defaults.
        ASSERT_TRUE (processor.loadSourceFileInternal (drums, false, 120.0, -1, -1));
        ASSERT_TRUE (processor.loadSourceFileInternal (bass, false, 95.0, -1, -1));
        processor.setSourceParameterValue (0, Control::reverse, 30.0);
        processor.setSourceParameterValue (1, Control::pitch, 5.0);
        processor.setSourceParameterValue (1, Control::repeat, 40.0);
        // The seed is set through the parameter's normalised range, so 2024 is converted to 0..1
        // first.
        processor.seedParameter->setValueNotifyingHost (processor.seedParameter->convertTo0to1 (2024.0f));
    }

    bool render (const juce::File& file, double tempo, double sampleRate)
    {
        return slivver::renderFourBars (live, file, tempo, sampleRate);
    }

    slivver::testing::TemporaryFolder folder;
    juce::File drums, bass;
    SlivverAudioProcessor live;
};

TEST_F (Render, FileLengthAndFormat)
{
    // Four bars are 16 beats. 120 BPM gives 8 s, which is 352800 frames at 44.1 kHz. 174 BPM gives
    // about 5.517 s, or 264827.6 frames, stored as 264828. 400 BPM gives 2.4 s, which is 52920
    // frames at 22.05 kHz.
    const struct
    {
        double tempo, sampleRate;
        int frames;
    } cases[] = { { 120.0, 44100.0, 352800 }, { 174.0, 48000.0, 264828 }, { 400.0, 22050.0, 52920 } };

    for (const auto& c : cases)
    {
        const auto file = folder.file ("length_" + juce::String (c.tempo) + ".wav");
        ASSERT_TRUE (render (file, c.tempo, c.sampleRate)) << c.tempo;

        const auto contents = readWav (file);
        EXPECT_EQ (contents.audio.getNumSamples(), c.frames);
        // The output is stereo 24-bit integer PCM at the requested rate, whatever the sources
        // hold.
        EXPECT_EQ (contents.audio.getNumChannels(), 2);
        EXPECT_EQ (contents.sampleRate, c.sampleRate);
        EXPECT_EQ (contents.bitsPerSample, 24u);
        EXPECT_FALSE (contents.usesFloatingPoint);
    }

    // At 20 BPM, 16 beats last 48 s, which is 2116800 frames at 44.1 kHz.
    EXPECT_EQ (slivver::renderLengthInFrames (16, 20.0, 44100.0), 2116800);
    EXPECT_EQ (slivver::renderLengthInFrames (16, 174.0, 48000.0), 264828);
}

TEST_F (Render, OutOfRangeTempoAndSampleRateFail)
{
    // Each value lies just outside a bound: tempo 20..400 BPM, sample rate 22050..192000 Hz. NaN
    // in either one is rejected too.
    const struct
    {
        double tempo, sampleRate;
    } cases[] = { { 19.99, 44100.0 },         { 400.01, 44100.0 },     { 120.0, 16000.0 },
                  { 120.0, 384000.0 },        { 120.0, 22049.0 },      { 120.0, 192001.0 },
                  { std::nan (""), 44100.0 }, { 120.0, std::nan ("") } };

    for (const auto& c : cases)
    {
        const auto file = folder.file ("rejected.wav");
        EXPECT_FALSE (render (file, c.tempo, c.sampleRate)) << c.tempo << " BPM, " << c.sampleRate << " Hz";
        // A rejected render leaves no file behind.
        EXPECT_FALSE (file.exists());
    }
}

TEST_F (Render, FailuresAreReported)
{
    SlivverAudioProcessor empty;
    EXPECT_FALSE (slivver::renderFourBars (empty, folder.file ("empty.wav"), 120.0, 44100.0));

    // A file whose parent folder does not exist fails, and so does a path that is a directory.
    EXPECT_FALSE (render (folder.file ("missing folder").getChildFile ("x.wav"), 120.0, 44100.0));
    EXPECT_FALSE (render (folder.folder(), 120.0, 44100.0)); // a directory
}

TEST_F (Render, ExportFileNames)
{
    const auto exports = folder.file ("Exports");
    ASSERT_TRUE (exports.createDirectory());
    const juce::Time click (2026, 11, 10, 14, 34, 20, 0, true); // 10 December 2026, 14:34 local

    // The name is built from the day, month, two-digit year, hour and minute of the given time.
    const auto first = slivver::nextExportFile (exports, click);
    EXPECT_EQ (first.getFileName(), "QSV_10-12-26_1434.wav");
    ASSERT_TRUE (render (first, 120.0, 44100.0));

    // Thirty seconds later falls in the same minute, so the name gets a _2 suffix.
    const auto second = slivver::nextExportFile (exports, click + juce::RelativeTime::seconds (30));
    EXPECT_EQ (second.getFileName(), "QSV_10-12-26_1434_2.wav");
    ASSERT_TRUE (render (second, 120.0, 44100.0));

    // With two files present, the same time now yields _3. Picking a name leaves the existing
    // files in place.
    EXPECT_EQ (slivver::nextExportFile (exports, click).getFileName(), "QSV_10-12-26_1434_3.wav");
    EXPECT_TRUE (first.existsAsFile());

    const auto folderName = slivver::defaultExportFolder();
    EXPECT_EQ (folderName.getFileName(), "Exports");
    EXPECT_EQ (folderName.getParentDirectory().getFileName(), "Quillon - Slivver");
}

TEST_F (Render, SameSetUpGivesIdenticalFilesAndMatchesAResetProcessor)
{
    const double tempo = 132.0, sampleRate = 48000.0;
    const auto first = folder.file ("first.wav");
    const auto second = folder.file ("second.wav");
    ASSERT_TRUE (render (first, tempo, sampleRate));
    ASSERT_TRUE (render (second, tempo, sampleRate));
    // Rendering twice from the same live processor gives byte-identical files.
    EXPECT_EQ (bytesOf (first), bytesOf (second));

    // What a reset processor with the same set-up plays at that tempo, without a
    // play head, from one note-on, once its reported latency has passed.
    SlivverAudioProcessor reference;
    setUp (reference);
    reference.hostBpm.store (tempo);
    reference.setRateAndBufferSizeDetails (sampleRate, 512);
    reference.prepareToPlay (sampleRate, 512);
    // Output is delayed by the reported latency. So the reference plays latency samples longer and
    // is compared from that offset.
    const int latency = reference.getLatencySamples();
    EXPECT_GT (latency, 0) << "nothing to skip: this case would not check the skip";

    const auto contents = readWav (first);
    const int total = contents.audio.getNumSamples();
    // One block of spare room is added, because the last 512-sample copy can run past total +
    // latency.
    juce::AudioBuffer<float> played (2, total + latency + 512);
    juce::AudioBuffer<float> block (2, 512);

    for (int position = 0; position < total + latency; position += 512)
    {
        block.clear();
        juce::MidiBuffer midi;
        if (position == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        reference.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            played.copyFrom (ch, position, block, ch, 0, 512);
    }

    // The file holds 24-bit samples: equal within half a step of that grid.
    const float step = 1.0f / 8388607.0f;
    double energy = 0.0;
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            // The file's integer samples cannot exceed full scale, so the reference is clipped to
            // -1..1 before comparing.
            const float expected = juce::jlimit (-1.0f, 1.0f, played.getSample (ch, i + latency));
            worst = std::max (worst, std::abs (contents.audio.getSample (ch, i) - expected));
            energy += (double) expected * expected;
        }

    // The largest difference over both channels must stay within one 24-bit step.
    EXPECT_LE (worst, step);
    // The sum of squares must exceed 1, so a silent match cannot pass.
    EXPECT_GT (energy, 1.0) << "the engine played nothing";
}

TEST_F (Render, MonoBusRendersOneChannel)
{
    slivver::RenderSettings settings;
    settings.tempo = 120.0;
    settings.sampleRate = 44100.0;
    settings.numChannels = 1;
    // 4 beats at 120 BPM are 2 s, which is 88200 frames at 44.1 kHz.
    settings.beats = 4;

    double lastProgress = 0.0;
    int progressCalls = 0;
    // Progress must never go backward, and it must finish at exactly 1.
    settings.onProgress = [&] (double fraction)
    {
        EXPECT_GE (fraction, lastProgress);
        lastProgress = fraction;
        ++progressCalls;
    };

    const auto file = folder.file ("mono.wav");
    ASSERT_TRUE (slivver::renderToFile (live, file, settings));

    const auto contents = readWav (file);
    EXPECT_EQ (contents.audio.getNumChannels(), 1);
    EXPECT_EQ (contents.audio.getNumSamples(), 88200);
    EXPECT_EQ (lastProgress, 1.0);
    // More than 100 calls shows that progress is reported throughout the render.
    EXPECT_GT (progressCalls, 100);
}

TEST_F (Render, PrivateCopyTakesSourcesSettingsAndSyncedAudio)
{
    // The EQ, volume, chop size and master control are set to non-default values to see which of
    // them carry into the copy.
    live.eqParameters[30]->setValueNotifyingHost (0.7f);
    live.masterVolumeParameter->setValueNotifyingHost (0.5f);
    live.chopSizeParameter->setValueNotifyingHost (0.0f);
    live.masterControlParameter->setValueNotifyingHost (1.0f);

    auto copy = slivver::createRenderCopy (live, 130.0);
    ASSERT_NE (copy, nullptr);
    ASSERT_EQ (copy->sources.size(), 2u);
    // Source audio is shared with the live processor by pointer.
    EXPECT_EQ (copy->loadedSources[0].buffer, live.loadedSources[0].buffer); // shared, not copied
    EXPECT_EQ (copy->sources[1].pitchRange, 5.0);
    EXPECT_EQ (copy->seed.load(), 2024);
    // A chop size parameter of 0 gives chop division 0, and the copy's host tempo is the render
    // tempo.
    EXPECT_EQ (copy->chopDivision.load(), 0);
    EXPECT_EQ (copy->hostBpm.load(), 130.0);
    // The copy runs with master control off, even though the live parameter is set to 1.
    EXPECT_FALSE (copy->masterControl.load());
    EXPECT_EQ (copy->eqParameters[30]->getValue(), live.eqParameters[30]->getValue());
    EXPECT_EQ (copy->masterVolumeParameter->get(), live.masterVolumeParameter->get());
    const int slot = copy->sources[1].parameterSlot;
    EXPECT_EQ (copy->sourceParameters[slot][(int) Control::pitch]->getValue(),
               live.sourceParameters[slot][(int) Control::pitch]->getValue());

    // Synced at the render tempo: the copy keeps the synced audio.
    ASSERT_EQ (live.syncAllSourcesToBpm (128.0), 2);
    auto synced = slivver::createRenderCopy (live, 128.0);
    EXPECT_EQ (synced->loadedSources[1].syncedBuffer, live.loadedSources[1].syncedBuffer);

    // Host moved away from the synced tempo: nothing is resampled for the render.
    auto moved = slivver::createRenderCopy (live, 130.0);
    // At 130 BPM the copy still keeps the 128 BPM synced buffer and its tempo.
    EXPECT_EQ (moved->loadedSources[1].syncedBuffer, live.loadedSources[1].syncedBuffer);
    EXPECT_EQ (moved->loadedSources[1].syncedBpm, 128.0);

    // The live target matches but its buffers are gone: the copy syncs itself.
    SlivverAudioProcessor unsynced;
    setUp (unsynced);
    // Only the target tempo is set; the live processor holds no synced buffers.
    unsynced.syncTargetBpm.store (128.0);
    auto resynced = slivver::createRenderCopy (unsynced, 128.0);
    EXPECT_NE (resynced->loadedSources[0].syncedBuffer, nullptr);
    EXPECT_EQ (resynced->loadedSources[0].syncedBpm, 128.0);
    // The copy's resampling leaves the live processor's buffers untouched.
    EXPECT_EQ (unsynced.loadedSources[0].syncedBuffer, nullptr);
}
} // namespace
