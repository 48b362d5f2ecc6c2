#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "support/SourceFixtures.h"

#include <cmath>
#include <limits>

// Audio files whose samples are not audio. Found by the audio file fuzzer: a float
// WAV file holding NaN loaded as it stood, and one such sample played would turn the
// engine's output, its EQ filters and the host's mix into NaN for good.

namespace
{
TEST (HostileAudio, FloatSamplesThatAreNotAudioLoadAsPlayableSamples)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct SampleCase
    {
        float stored, loaded;
    };
    const SampleCase cases[] = { { 0.25f, 0.25f },       { -1.5f, -1.5f },    { nan, 0.0f },
                                 { infinity, 0.0f },     { -infinity, 0.0f }, { 1.0e30f, 1000.0f },
                                 { -3.0e38f, -1000.0f }, { 999.0f, 999.0f } };

    juce::AudioBuffer<float> audio (2, 4000);
    audio.clear();
    for (int n = 0; n < audio.getNumSamples(); ++n)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, n, cases[(size_t) (n + c) % std::size (cases)].stored);

    slivver::testing::TemporaryFolder folder;
    const auto file = folder.file ("not_audio.wav");
    ASSERT_TRUE (slivver::testing::writeAudioFile (file, audio, 44100.0, 32));

    SlivverAudioProcessor processor;
    ASSERT_TRUE (processor.loadSourceFileInternal (file, true, 0.0, -1, -1));
    const auto loaded = processor.loadedSources.at (0).buffer;
    ASSERT_EQ (loaded->getNumSamples(), audio.getNumSamples());
    for (int n = 0; n < audio.getNumSamples(); ++n)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (loaded->getSample (c, n), cases[(size_t) (n + c) % std::size (cases)].loaded)
                << "channel " << c << ", sample " << n;

    const auto source = processor.getSource (0);
    EXPECT_TRUE (std::isfinite (source.bpm));
    for (auto value : source.waveform)
        ASSERT_TRUE (value >= 0.0f && value <= 1.0f);
}
// Found by the audio file fuzzer: an AIFF header claiming 14849 channels made the
// framework's reader loop for ever on the first frame (it is larger than the buffer
// the reader copies through), so loading it hung the message thread. Such a file is
// refused like any unreadable one; ordinary channel counts still load.
TEST (HostileAudio, AbsurdChannelCountsAreRefusedWithoutHanging)
{
    // The fuzzer's file as it found it.
    const unsigned char header[] = {
        0x46, 0x4f, 0x52, 0x4d, 0x00, 0x00, 0x05, 0x5a, 0x41, 0x49, 0x46, 0x46, 0x43, 0x4f, 0x4d, 0x4d, 0x00,
        0x00, 0x00, 0x12, 0x3a, 0x01, 0x00, 0x00, 0x02, 0x96, 0x00, 0x10, 0x40, 0x0c, 0xac, 0x44, 0xf2, 0x05,
        0x52, 0x49, 0x46, 0x46, 0x60, 0x0f, 0x00, 0x4d, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x55, 0x96, 0x57, 0x6e, 0x66, 0xb8, 0x58, 0xe1, 0x66, 0x38, 0x5d, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc5, 0x74, 0x17, 0x5d,
        0x0d, 0x65, 0xc2, 0x64, 0x26, 0x50, 0x67, 0x6b, 0xa3, 0x4d, 0x00, 0x31, 0x5a, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x53, 0x53, 0x4e, 0x44, 0x00, 0x00, 0x05, 0x34, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xfc, 0xd6, 0x18, 0x66, 0x25, 0x99, 0x1a, 0xed, 0x1f, 0xd4, 0x2a, 0xf4, 0x37, 0x2c, 0x49,
        0x1a, 0x32, 0xfe, 0x4d, 0x44, 0x4d, 0xeb, 0x4e, 0x44, 0x61, 0xf2, 0x05, 0x52, 0x49, 0x46, 0x46, 0x60,
        0x0f, 0x00, 0x4d, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x96, 0x57,
        0x6e, 0x66, 0xb8, 0x58, 0xe1, 0x66, 0x38, 0x5d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc5, 0x74, 0x17, 0x5d, 0x0d, 0x65, 0xc2, 0x64, 0x26,
        0x50, 0x67, 0x6b, 0xa3, 0x4d, 0x00, 0x31, 0x5a, 0x00
    };
    slivver::testing::TemporaryFolder folder;
    const auto damaged = folder.file ("many_channels.aiff");
    ASSERT_TRUE (damaged.replaceWithData (header, sizeof (header)));

    SlivverAudioProcessor processor;
    EXPECT_FALSE (processor.loadSourceFileInternal (damaged, true, 0.0, -1, -1));
    EXPECT_EQ (processor.getNumSources(), 0);

    for (const int channels : { 1, 2, 6 })
    {
        const auto file = folder.file ("channels" + juce::String (channels) + ".aif");
        juce::AudioBuffer<float> audio (channels, 2000);
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < audio.getNumSamples(); ++n)
                audio.setSample (c, n, 0.1f * (float) ((n + c) % 7));
        ASSERT_TRUE (slivver::testing::writeAudioFile (file, audio, 44100.0));
        EXPECT_TRUE (processor.loadSourceFileInternal (file, false, 120.0, -1, -1)) << channels;
    }
    EXPECT_EQ (processor.getNumSources(), 3);
}

} // namespace
