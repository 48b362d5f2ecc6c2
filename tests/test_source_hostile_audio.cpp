#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "support/SourceFixtures.h"

#include <cmath>
#include <functional>
#include <iostream>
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

// Found by the audio file fuzzer (the inputs without the byte that chose their
// extension): AIFF headers whose sample size the framework's reader cannot use.
// Read as a signed 16-bit value, one came out as 4294945296 bits, a frame larger
// than the buffer the reader copies through, and loading never returned; another
// of 0 bits made the reader divide by zero bytes per frame, which stops the host's
// process. PCM samples are 8 to 64 bits wide: anything else is refused.
TEST (HostileAudio, UnusableSampleSizesAreRefused)
{
    SlivverAudioProcessor processor;
    for (const char* name : { "aiff_negative_sample_size.aiff", "aiff_zero_bit_samples.aiff" })
    {
        SCOPED_TRACE (name);
        const auto file = juce::File (SLIVVER_TEST_DATA_DIR).getChildFile (name);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_FALSE (processor.loadSourceFileInternal (file, true, 0.0, -1, -1));
        EXPECT_EQ (processor.getNumSources(), 0);
    }
}

// MP3 files that are damaged, cut short or hold no audio at all. The first was found
// by the audio file fuzzer: its crafted intensity-stereo frames made the framework's
// own decoder write past an array inside its decoder object (the fuzzer's input
// without the byte that chose its extension). Each is refused, or loads the little
// that decodes, with finite samples and no more of them than the file can hold.
TEST (HostileAudio, DamagedOrEmptyMp3FilesAreRefusedOrLoadWhatDecodes)
{
    slivver::testing::TemporaryFolder folder;
    const auto wav = folder.file ("loop.wav");
    const auto whole = folder.file ("whole.mp3");
    ASSERT_TRUE (slivver::testing::writeAudioFile (
        wav, slivver::testing::synthesizeDrumPattern (120.0, 3.0, 44100.0, 2), 44100.0));
    ASSERT_TRUE (slivver::testing::encodeMp3 (wav, whole)) << "the lame encoder is needed for this test";
    juce::MemoryBlock encoded;
    ASSERT_TRUE (whole.loadFileAsData (encoded));

    const auto empty = folder.file ("empty.wav");
    ASSERT_TRUE (slivver::testing::writeAudioFile (empty, juce::AudioBuffer<float> (1, 0), 44100.0));

    enum class Expect
    {
        refusedOrShort,
        refused,
        shorterThanWhole
    };
    struct Case
    {
        const char* name;
        Expect expect;
        std::function<bool (const juce::File&)> make;
    };
    const Case cases[] = {
        { "former open fault", Expect::refusedOrShort,
          [] (const juce::File& file)
          {
              return juce::File (SLIVVER_TEST_DATA_DIR)
                  .getChildFile ("mp3_intensity_stereo_overrun.mp3")
                  .copyFileTo (file);
          } },
        { "cut inside a frame", Expect::shorterThanWhole,
          [&] (const juce::File& file)
          { return slivver::testing::writeBytes (file, encoded.getData(), encoded.getSize() / 2 + 101); } },
        { "frame header then garbage", Expect::refusedOrShort,
          [] (const juce::File& file)
          {
              juce::MemoryBlock bytes (4000);
              juce::Random (7).fillBitsRandomly (bytes.getData(), bytes.getSize());
              const unsigned char header[] = { 0xff, 0xfb, 0x90,
                                               0x64 }; // MPEG-1 layer III, 128 kb/s, 44.1 kHz
              bytes.copyFrom (header, 0, sizeof (header));
              return slivver::testing::writeBytes (file, bytes.getData(), bytes.getSize());
          } },
        { "no frames (an empty input encoded)", Expect::refused,
          [&] (const juce::File& file) { return slivver::testing::encodeMp3 (empty, file); } },
        { "an ID3 tag alone", Expect::refused,
          [] (const juce::File& file)
          {
              // ID3v2.3, one title frame of 5 bytes: 15 bytes of tag after the header.
              const unsigned char tag[] = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0,   15,  'T', 'I', 'T',
                                            '2', 0,   0,   0, 5, 0, 0, 0, 'l', 'o', 'o', 'p' };
              return slivver::testing::writeBytes (file, tag, sizeof (tag));
          } },
        { "an ID3 tag claiming 256 MB in a small file", Expect::refusedOrShort,
          [&] (const juce::File& file)
          {
              juce::MemoryBlock bytes;
              const unsigned char tag[] = { 'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f };
              bytes.append (tag, sizeof (tag));
              bytes.append (encoded.getData(), 2000);
              return slivver::testing::writeBytes (file, bytes.getData(), bytes.getSize());
          } },
    };

    SlivverAudioProcessor reference;
    ASSERT_TRUE (reference.loadSourceFileInternal (whole, false, 120.0, -1, -1));
    const int wholeLength = reference.loadedSources.at (0).buffer->getNumSamples();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (juce::String (c.name).replaceCharacters (" ()", "___") + ".mp3");
        ASSERT_TRUE (c.make (file));

        SlivverAudioProcessor processor;
        const bool loaded = processor.loadSourceFileInternal (file, true, 0.0, -1, -1);
        const int length = loaded ? processor.loadedSources.at (0).buffer->getNumSamples() : 0;
        std::cout << "[ bad mp3  ] " << c.name << " (" << file.getSize()
                  << " bytes): " << (loaded ? "loaded " + std::to_string (length) + " samples" : "refused")
                  << std::endl;

        EXPECT_EQ (processor.getNumSources(), loaded ? 1 : 0);
        if (c.expect == Expect::refused)
        {
            EXPECT_FALSE (loaded);
        }
        if (c.expect == Expect::shorterThanWhole)
        {
            EXPECT_TRUE (loaded);
            EXPECT_GT (length, wholeLength / 3);
            EXPECT_LT (length, wholeLength);
        }
        if (!loaded)
            continue;

        // An MPEG audio frame, even of free format, takes at least 13 bytes (header and
        // side information) for at most 1152 samples.
        EXPECT_LE (length, 1152 * ((int) file.getSize() / 13 + 1));
        const auto buffer = processor.loadedSources.at (0).buffer;
        for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
            for (int n = 0; n < length; ++n)
                ASSERT_TRUE (std::isfinite (buffer->getSample (ch, n)));
    }
}

} // namespace
