/*
 * Checks what the engine's output sounds like: fade shapes at slice starts and ends, pitch and
 * latency through the shifter on stereo buses, the master volume ramp, and handling of oversized
 * host blocks and bad tempos. It also checks which source buffer plays, and the velocity gain and
 * chop restart when a source is removed. Each test builds a PlaybackRig and renders offline. Most
 * play a constant or sine source, so each sample value can be predicted and compared.
 */
#include "support/PlaybackHarness.h"
#include "support/PlaybackSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace slivver::test;
using SourceData = SlivverAudioProcessor::SourceData;

//==============================================================================
TEST (PlaybackDeclick, RandomModeFadesOnlyWhenEnabledAndSequentialAlways)
{
    struct Case
    {
        const char* name;
        bool randomMode, declick;
        int fadeLength;
        bool raisedCosine;
    };
    // Random mode fades over 96 samples with a raised cosine, but only when declick is on.
    // Sequential mode fades linearly over 240 samples even with declick off.
    const Case cases[] = { { "random, declick on", true, true, 96, true },
                           { "random, declick off", true, false, 0, false },
                           { "sequential, declick off", false, false, 240, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlaybackRig rig;
        configure (rig, chopEighth, c.declick);
        setParameter (rig.processor->playRandomPartsParameter, c.randomMode ? 1.0f : 0.0f);
        addSource (*rig.processor, makeAudio (1, 48000 * 4, [] (int, int) { return 0.5f; }), 48000.0, 120.0,
                   plainSource());
        rig.prepare();
        rig.noteOn();
        rig.runSamples (12000);

        const auto& out = rig.channel();
        if (c.fadeLength == 0)
        {
            EXPECT_FLOAT_EQ (out[0], 0.5f);
            EXPECT_FLOAT_EQ (out[11999], 0.5f);
            continue;
        }
        for (int n = 0; n < c.fadeLength; ++n)
        {
            // The raised cosine starts one step in, so its first sample is already above zero: 0.5
            // - 0.5 * cos(pi / 96), about 0.00027, times 0.5. The linear fade starts at exactly
            // zero.
            const double x = (double) (c.raisedCosine ? n + 1 : n) / c.fadeLength;
            const double e = c.raisedCosine ? 0.5 - 0.5 * std::cos (M_PI * x) : x;
            ASSERT_NEAR (out[(size_t) n], 0.5 * e, 1.0e-6) << n;
        }
        EXPECT_FLOAT_EQ (out[(size_t) c.fadeLength + 10], 0.5f);
        if (c.randomMode)
        {
            // The random-mode fade-out ends on the same value the fade-in starts with, so the
            // chop's last sample is the first fade step times 0.5.
            EXPECT_NEAR (out[11999], 0.5 * (0.5 - 0.5 * std::cos (M_PI / 96.0)), 1.0e-6);
        }
    }
}

//==============================================================================
TEST (PlaybackPitch, StretchedSlicesKeepTheirPitchOnlyThroughTheShifter)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        PlaybackRig rig (48000.0, 512, channels);
        // Chops of "1/2" at 120 BPM last two beats, 48000 samples.
        configure (rig, 2); // "1/2": 48000-sample chops
        auto settings = plainSource();
        settings.stretch = 100.0;
        addSource (*rig.processor, makeSineAudio (440.0, 48000.0, 48000 * 8), 48000.0, 120.0, settings);
        rig.prepare();
        // Only a stereo rig has shifter latency, so rendering runs that much longer and each probe
        // moves back by it.
        const int latency = channels == 2 ? rig.processor->getLatencySamples() : 0;
        rig.noteOn();
        rig.runSamples (48000 * 4 + latency);

        const auto& out = rig.channel();
        if (channels == 2)
        {
            EXPECT_GT (latency, 0);
            // The shifter's synthesis window fades in a little ahead of its latency.
            const double later = rms (out.data() + latency + 2048, 2048);
            EXPECT_GT (later, 0.1);
            EXPECT_LT (rms (out.data(), latency - 64), 0.05 * later) << "next to nothing before the latency";
        }
        for (int chop = 0; chop < 4; ++chop)
        {
            const int start = latency + chop * 48000 + 12000;
            // Probes start 12000 samples into each chop, past the fade, and search 100 to 1500 Hz
            // within a 16384-sample window.
            const double hz = dominantFrequency (out.data() + start, 16384, 48000.0, 100.0, 1500.0);
            if (channels == 2)
            {
                // Through the shifter a stretched slice keeps its 440 Hz within 2 % (8.8 Hz).
                EXPECT_NEAR (hz, 440.0, 8.8) << chop;
            }
            else
            {
                // Without the shifter, the stretch's speed of 0.5 or 2.0 moves 440 Hz to 220 or
                // 880 Hz.
                EXPECT_TRUE (std::abs (hz - 220.0) < 2.0 || std::abs (hz - 880.0) < 2.0) << hz;
            }
        }
    }
}

TEST (PlaybackVolume, RampsOverTwentyMillisecondsAndMinusSixtyIsSilence)
{
    // The gain ramps linearly from each block's start to its end, so with 480-sample
    // blocks the 960-sample ramp is exactly two blocks.
    PlaybackRig rig (48000.0, 480);
    configure (rig, 0); // long chops: the slice gain stays constant
    addSource (*rig.processor, makeAudio (1, 48000 * 10, [] (int, int) { return 0.5f; }), 48000.0, 120.0,
               plainSource());
    rig.prepare();
    rig.noteOn();
    rig.runSamples (480 * 9);
    setParameter (rig.processor->masterVolumeParameter, -6.0f);
    rig.runSamples (480 * 4);

    const auto& out = rig.channel();
    // noteOn runs one block, so after it and the 9 blocks that follow, the new volume starts its
    // ramp at sample 4800.
    const size_t change = 480 * 10;
    // -6 dB gives 0.5 * 10^(-0.3), about 0.2506.
    const float target = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_FLOAT_EQ (out[change - 1], 0.5f);
    for (int n : { 0, 240, 480, 720 })
        EXPECT_NEAR (out[change + (size_t) n], 0.5f + (target - 0.5f) * n / 960.0f, 1.0e-5f) << n;
    EXPECT_NEAR (out[change + 960], target, 1.0e-5f);
    EXPECT_NEAR (out[change + 1500], target, 1.0e-5f);

    PlaybackRig silent;
    setParameter (silent.processor->masterVolumeParameter, -60.0f);
    addSource (*silent.processor, makeAudio (1, 48000, [] (int, int) { return 0.5f; }), 48000.0, 120.0,
               plainSource());
    silent.prepare();
    silent.noteOn();
    silent.runSamples (8192);
    // At -60 dB the output must be exactly zero, not merely quiet.
    EXPECT_EQ (rms (silent.channel().data(), (int) silent.channel().size()), 0.0);
}

TEST (PlaybackHost, LongerBlocksThanAnnouncedStillPlayAndBadTemposAreIgnored)
{
    PlaybackRig rig (48000.0, 256, 2);
    addSource (*rig.processor, makeSineAudio (300.0, 48000.0, 48000 * 4), 48000.0, 120.0, plainSource());
    rig.prepare();
    rig.noteOn();
    for (int block = 0; block < 12; ++block)
        rig.runBlock ({}, 4096);

    const int latency = rig.processor->getLatencySamples();
    const auto& out = rig.channel (1);
    EXPECT_GT (rms (out.data() + latency + 4096, 8192), 0.1);
    EXPECT_EQ (rig.processor->pitchState->outputBuffer.getNumSamples(), 256)
        << "nothing grew on the audio thread";

    rig.playHead.bpm = std::numeric_limits<double>::quiet_NaN();
    rig.runBlock();
    // A NaN tempo from the host is ignored, and the last valid tempo stays in use.
    EXPECT_DOUBLE_EQ (rig.processor->hostBpm.load(), 120.0);
    rig.playHead.bpm = 93.0;
    rig.runBlock();
    EXPECT_DOUBLE_EQ (rig.processor->hostBpm.load(), 93.0);
}

TEST (PlaybackPitch, StereoOutputIsTheMonoRenderingDelayedByTheLatency)
{
    // Without transposition or stretch the shifter should pass the slices through,
    // late by exactly the latency it reports.
    std::vector<float> outputs[2];
    int latency = 0;
    for (int channels : { 1, 2 })
    {
        PlaybackRig rig (48000.0, 512, channels);
        configure (rig, chopEighth, true);
        addSource (*rig.processor,
                   makeAudio (1, 96000,
                              [] (int, int i) {
                                  return 0.3f * (float) std::sin (i * 0.031) +
                                         0.2f * (float) std::sin (i * 0.0077);
                              }),
                   48000.0, 100.0, plainSource());
        rig.prepare();
        if (channels == 2)
            latency = rig.processor->getLatencySamples();
        rig.noteOn();
        rig.runSamples (48000 * 2);
        outputs[channels - 1] = rig.channel (channels - 1);
    }

    ASSERT_GT (latency, 0);
    const int length = 48000;
    // Shifted by the latency, the stereo output must match the mono output almost exactly. Shifted
    // by 200 more samples it must not, so the latency is exact.
    EXPECT_GT (correlation (outputs[1].data() + latency, outputs[0].data(), length), 0.99);
    EXPECT_LT (correlation (outputs[1].data() + latency + 200, outputs[0].data(), length), 0.9);
}

TEST (PlaybackPitch, OnlyAStereoBusReportsTheShifterLatency)
{
    // A mono bus bypasses the shifter; reporting its delay would make the host
    // play us early by that much.
    for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        SlivverAudioProcessor processor;
        ASSERT_TRUE (processor.setChannelLayoutOfBus (false, 0, layout));
        processor.prepareToPlay (48000.0, 512);
        if (layout == juce::AudioChannelSet::stereo())
        {
            // A stereo bus at 48 kHz with 512-sample blocks reports the stretcher's own latency,
            // 2880 samples. The analysis taps' colour delay must equal whatever latency is
            // reported, for both layouts.
            EXPECT_EQ (processor.getLatencySamples(), 2880);
            EXPECT_EQ (processor.getLatencySamples(), processor.pitchState->stretcher.getLatencySamples());
        }
        else
        {
            EXPECT_EQ (processor.getLatencySamples(), 0);
        }
        EXPECT_EQ (processor.analysisTaps.getColourDelaySamples(), processor.getLatencySamples());
    }
}

//==============================================================================
TEST (PlaybackSources, SyncedAudioPlaysOnlyAtItsTempo)
{
    struct Case
    {
        double hostTempo;
        bool synced;
    };
    // Host tempos 0.005 BPM from the synced 128 still play the synced buffer. At 0.02 BPM away the
    // plain buffer plays.
    for (const auto c : { Case{ 128.0, true }, Case{ 127.995, true }, Case{ 127.98, false } })
    {
        SCOPED_TRACE (c.hostTempo);
        PlaybackRig rig;
        rig.playHead.bpm = c.hostTempo;
        addSource (*rig.processor, makeAudio (1, 96000, [] (int, int) { return 0.25f; }), 48000.0, 100.0,
                   plainSource());
        {
            const juce::ScopedLock lock (rig.processor->sourcesLock);
            auto& loaded = rig.processor->loadedSources[0];
            // The synced buffer is set under the sources lock and holds -0.5, so the sign and size
            // of a sample show which buffer played.
            loaded.syncedBuffer = makeAudio (1, 96000, [] (int, int) { return -0.5f; });
            loaded.syncedBpm = 128.0;
        }
        rig.prepare();
        rig.noteOn();
        // Sample 100 lies in the block that noteOn runs itself.
        EXPECT_FLOAT_EQ (rig.channel()[100], c.synced ? -0.5f : 0.25f);
    }
}

TEST (PlaybackSources, VelocityScalesAndRemovalStartsAFreshChop)
{
    PlaybackRig rig;
    configure (rig, chopEighth);
    for (int k = 0; k < 3; ++k)
        addSource (*rig.processor, makeIndexRamp (200000), 48000.0, 90.0, plainSource());
    rig.prepare();
    rig.noteOn (127);
    rig.runSamples (512 * 5);

    // Removal at a block boundary: the playing slice ends there and a new one starts.
    rig.processor->removeSource (0);
    rig.runSamples (512 * 3);
    const auto starts = discontinuities (decodePositions (rig.channel()), 1.0);
    EXPECT_TRUE (std::find (starts.begin(), starts.end(), 512 * 6) != starts.end());
    EXPECT_EQ (rig.processor->getNumSources(), 2);
    EXPECT_GE (rig.processor->playingSourceIndex.load(), 0);
    EXPECT_LT (rig.processor->playingSourceIndex.load(), 2);

    PlaybackRig soft;
    addSource (*soft.processor, makeAudio (1, 48000, [] (int, int) { return 0.5f; }), 48000.0, 120.0,
               plainSource());
    soft.prepare();
    soft.noteOn (32);
    // Velocity 32 scales the 0.5 source to 0.5 * 32 / 127, about 0.126.
    EXPECT_FLOAT_EQ (soft.channel()[300], 0.5f * 32.0f / 127.0f);
}
