/*
 * Feeds cut, random and falsely sized audio files to the processor's loader and to the decoding
 * helpers, checking that each is either refused without side effects or loaded as bounded, finite
 * audio. wavWithClaim builds WAV bytes with a freely chosen data size, the BadFiles fixture writes
 * files into a temporary folder and judges each load with expectRefusedOrSafe, and ShortReader is
 * a reader that stops delivering partway through its claimed length.
 */
#include "engine/SlivverAudioProcessor.h"
#include "sources/AudioFileDecoding.h"
#include "support/SourceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace fixtures = slivver::testing;
using Processor = SlivverAudioProcessor;

namespace
{
// Writes the lowest byte first, so 0x1234 with two bytes appends 0x34 and then 0x12.
void appendLittleEndian (juce::MemoryBlock& block, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        const auto byte = (char) ((value >> (8 * i)) & 0xff);
        block.append (&byte, 1);
    }
}

/** A PCM WAV file whose data chunk claims `claimedDataBytes` but holds `samples`. */
juce::MemoryBlock wavWithClaim (int channels, int bits, juce::uint32 sampleRate,
                                juce::uint32 claimedDataBytes, const std::vector<juce::int16>& samples)
{
    // Only a 16-byte fmt chunk and a data chunk follow; the RIFF size field holds a fixed large
    // value rather than the real size, and the data size is claimedDataBytes whatever the sample
    // count.
    juce::MemoryBlock block;
    block.append ("RIFF", 4);
    appendLittleEndian (block, 0xfffffff0u, 4);
    block.append ("WAVEfmt ", 8);
    appendLittleEndian (block, 16, 4);
    appendLittleEndian (block, 1, 2); // PCM
    appendLittleEndian (block, (juce::uint32) channels, 2);
    appendLittleEndian (block, sampleRate, 4);
    // Byte rate and block align follow from channels and bits: 16-bit mono at 44100 Hz gives 88200
    // bytes per second and 2 bytes per frame.
    appendLittleEndian (block, sampleRate * (juce::uint32) (channels * bits / 8), 4);
    appendLittleEndian (block, (juce::uint32) (channels * bits / 8), 2);
    appendLittleEndian (block, (juce::uint32) bits, 2);
    block.append ("data", 4);
    appendLittleEndian (block, claimedDataBytes, 4);
    // Each sample takes bits / 8 little-endian bytes, so with 8 bits only the low byte of each
    // value reaches the file.
    for (auto sample : samples)
        appendLittleEndian (block, (juce::uint16) sample, bits / 8);
    return block;
}

class BadFiles : public ::testing::Test
{
protected:
    fixtures::TemporaryFolder temp;
    Processor processor;

    /** Loads a file that may be refused; if it loads, its audio must be sane and small. */
    void expectRefusedOrSafe (const juce::File& file, juce::int64 maxSamples)
    {
        // Taken before the load, so a refusal can be shown to change neither the source count nor
        // the colour index given to the next source.
        const int before = processor.getNumSources();
        const int colourBefore = processor.nextColourIndex;
        const bool loaded = processor.loadSourceFileInternal (file, true, 0.0, -1, -1);
        std::cout << "[ bad file ] " << file.getFileName() << " (" << file.getSize()
                  << " bytes): " << (loaded ? "loaded" : "refused") << std::endl;
        if (!loaded)
        {
            EXPECT_EQ (processor.getNumSources(), before);
            EXPECT_EQ (processor.nextColourIndex, colourBefore);
            return;
        }

        // Holds sourcesLock while the newest loaded buffer is read.
        const juce::ScopedLock lock (processor.sourcesLock);
        const auto& buffer = *processor.loadedSources.back().buffer;
        EXPECT_LE (buffer.getNumSamples(), maxSamples);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, n)));
        // A loaded source must carry a full 8192-entry overview, however short or odd its audio.
        EXPECT_EQ (processor.sources.back().waveform.size(), 8192u);
    }

    juce::MemoryBlock validFile (const juce::String& extension)
    {
        // One drum pattern serves every format: .wav uses the file written here, .mp3 is encoded
        // from it, and other extensions are written again in their own format.
        const auto audio = fixtures::synthesizeDrumPattern (120.0, 1.0, 44100.0, 2);
        auto wav = temp.file ("valid_source.wav");
        EXPECT_TRUE (fixtures::writeAudioFile (wav, audio, 44100.0));
        auto file = temp.file ("valid_source" + extension);
        if (extension == ".mp3")
        {
            EXPECT_TRUE (fixtures::encodeMp3 (wav, file));
        }
        else if (extension != ".wav")
        {
            EXPECT_TRUE (fixtures::writeAudioFile (file, audio, 44100.0));
        }

        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data));
        return data;
    }
};
} // namespace

TEST_F (BadFiles, TruncatedFilesAreRefusedOrLoadedSafely)
{
    for (const juce::String extension : { ".wav", ".aiff", ".flac", ".mp3" })
    {
        const auto whole = validFile (extension);
        ASSERT_GT (whole.getSize(), 1000u);

        for (size_t keep : { (size_t) 0, (size_t) 3, (size_t) 12, (size_t) 30, (size_t) 44, (size_t) 60,
                             (size_t) 200, (size_t) 4000 })
        {
            SCOPED_TRACE ((extension + " cut to " + juce::String ((int) keep)).toStdString());
            const auto file = temp.file ("cut" + juce::String ((int) keep) + extension);
            ASSERT_TRUE (fixtures::writeBytes (file, whole.getData(), keep));
            // No format stores more than one sample frame per byte here, and the
            // compressed ones get at most their first allocation.
            expectRefusedOrSafe (file, std::max<juce::int64> ((juce::int64) keep, 1 << 20));
        }
    }
}

TEST_F (BadFiles, RandomBytesAreRefusedOrLoadedSafely)
{
    // A fixed seed gives the same noise on every run; sizes double from 256 to 2048 bytes, and
    // .WAV checks an upper-case extension.
    juce::Random random (20261212);
    for (const juce::String extension : { ".wav", ".aiff", ".flac", ".mp3", ".WAV" })
    {
        for (int round = 0; round < 4; ++round)
        {
            juce::MemoryBlock bytes ((size_t) (256 << round));
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            const auto file = temp.file ("noise" + juce::String (round) + extension);
            ASSERT_TRUE (fixtures::writeBytes (file, bytes.getData(), bytes.getSize()));
            SCOPED_TRACE (file.getFileName().toStdString());
            expectRefusedOrSafe (file, 1 << 20);
        }
    }
}

TEST_F (BadFiles, LengthBeyondTheThirtyTwoBitCountIsRefused)
{
    // 8-bit mono: a data chunk of 2^31 bytes claims 2^31 frames.
    const auto file = temp.file ("huge_claim.wav");
    // 0x80000000 bytes of 8-bit mono are 2^31 frames, one past the largest 32-bit signed count,
    // while only 1000 real samples follow the header.
    const auto data = wavWithClaim (1, 8, 8000, 0x80000000u, std::vector<juce::int16> (1000, 0x40));
    ASSERT_TRUE (fixtures::writeBytes (file, data.getData(), data.getSize()));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = slivver::openAudioFileReader (formats, file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) 1 << 31);
    // The reader reports the raw claim, claimedSampleCount turns it into 0, and the loader then
    // refuses the file, adding no source and leaving the colour index at 0.
    EXPECT_EQ (slivver::claimedSampleCount (*reader), 0);

    EXPECT_FALSE (processor.loadSourceFileInternal (file, true, 0.0, -1, -1));
    EXPECT_EQ (processor.getNumSources(), 0);
    EXPECT_EQ (processor.nextColourIndex, 0);
}

TEST_F (BadFiles, ClaimBeyondTheFileLoadsWhatIsThere)
{
    // 16-bit mono claiming 2^30 frames (2 GB) with one second of real audio.
    std::vector<juce::int16> samples (44100);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = (juce::int16) (n % 100 < 50 ? 8000 : -8000);
    // 0x80000000 bytes of 16-bit mono claim 2^30 frames; the real samples are a square wave of
    // period 100 at plus or minus 8000.
    const auto data = wavWithClaim (1, 16, 44100, 0x80000000u, samples);
    const auto file = temp.file ("overclaim.wav");
    ASSERT_TRUE (fixtures::writeBytes (file, data.getData(), data.getSize()));

    ASSERT_TRUE (processor.loadSourceFileInternal (file, false, 0.0, -1, -1));
    const auto loaded = processor.loadedSources.at (0);
    const int length = loaded.buffer->getNumSamples();
    EXPECT_GE (length, 44100);
    // The loaded length may not exceed what the file's bytes could hold at two bytes a frame.
    EXPECT_LE (length, (int) data.getSize() / 2 + 1);
    for (int n = 0; n < 44100; ++n)
        ASSERT_FLOAT_EQ (loaded.buffer->getSample (0, n), samples[(size_t) n] / 32768.0f) << n;
    for (int n = 44100; n < length; ++n)
        ASSERT_EQ (loaded.buffer->getSample (0, n), 0.0f) << n; // header bytes never count as audio
    EXPECT_NEAR (processor.getSource (0).durationSeconds, length / 44100.0, 1e-12);
}

TEST_F (BadFiles, FlacWhoseHeaderClaimsHoursLoadsWithoutHugeAllocation)
{
    const auto audio = fixtures::synthesizeDrumPattern (120.0, 1.0, 44100.0, 2);
    const auto file = temp.file ("long_claim.flac");
    ASSERT_TRUE (fixtures::writeAudioFile (file, audio, 44100.0));

    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // STREAMINFO follows "fLaC" and a 4-byte block header; the low 32 bits of the
    // 36-bit total sample count are its bytes 14..17.
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    ASSERT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "fLaC");
    bytes[8 + 14] = 0x7f;
    bytes[8 + 15] = 0xff;
    bytes[8 + 16] = 0x00;
    bytes[8 + 17] = 0x00;
    ASSERT_TRUE (fixtures::writeBytes (file, data.getData(), data.getSize()));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = slivver::openAudioFileReader (formats, file);
    ASSERT_NE (reader, nullptr);
    ASSERT_GT (reader->lengthInSamples, (juce::int64) 2000000000);

    // The file size is passed along, and the bound checked below is at least 2^20 samples or 16
    // per file byte.
    const auto decoded = slivver::decodeAudio (*reader, file.getSize());
    ASSERT_NE (decoded, nullptr);
    std::cout << "[ flac     ] " << data.getSize() << " bytes claiming " << reader->lengthInSamples
              << " samples decoded to " << decoded->getNumSamples() << std::endl;
    // The first allocation, never grown.
    EXPECT_LE (decoded->getNumSamples(), std::max<juce::int64> (1 << 20, 16 * (juce::int64) data.getSize()));
    // Despite the altered count, the real audio must come through within 1e-4.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            ASSERT_NEAR (decoded->getSample (c, n), audio.getSample (c, n), 1.0e-4f) << n;
}

namespace
{
/** A reader that claims `claimed` samples, delivers `delivered` and then fails after
    scribbling over its destination, as a broken decoder might. */
class ShortReader : public juce::AudioFormatReader
{
public:
    // Sets the fields a reader usually takes from a header: stereo, 44100 Hz, 16-bit integer or
    // 32-bit float data, and the claimed length.
    ShortReader (int claimed, int deliveredSamples, bool floatingPoint)
        : juce::AudioFormatReader (nullptr, "Short")
        , delivered (deliveredSamples)
    {
        sampleRate = 44100.0;
        numChannels = 2;
        bitsPerSample = floatingPoint ? 32 : 16;
        usesFloatingPointData = floatingPoint;
        lengthInSamples = claimed;
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int num) override
    {
        for (int i = 0; i < num; ++i)
        {
            // Samples past delivered get 0.0 from a float reader but a garbage integer from an
            // integer one, so integer output kept from a failed read would show as non-zero
            // samples.
            const bool real = start + i < delivered;
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                {
                    if (usesFloatingPointData)
                        reinterpret_cast<float*> (dest[c])[offset + i] = real ? 0.25f : 0.0f;
                    else
                        dest[c][offset + i] = real ? (1 << 29) : 0x7f7f7f7f; // garbage when not real
                }
        }
        // Reports success only when the whole requested range lies within the delivered samples,
        // even though every slot was written.
        return start + num <= delivered;
    }

    const int delivered;
};
} // namespace

TEST (ShortReads, LeaveSilenceWhereTheReaderDeliveredNothing)
{
    for (const bool floatingPoint : { false, true })
    {
        SCOPED_TRACE (floatingPoint ? "float reader" : "integer reader");
        ShortReader reader (300000, 70000, floatingPoint);
        // Passing 0 as the file size leaves the reader's claim of 300000 samples as the length,
        // though only 70000 are real.
        const auto buffer = slivver::decodeAudio (reader, 0);
        ASSERT_NE (buffer, nullptr);
        ASSERT_EQ (buffer->getNumChannels(), 2);
        ASSERT_EQ (buffer->getNumSamples(), 300000);

        // The first chunk (65536 samples) arrived whole; everything later is silent.
        for (int n = 0; n < 65536; ++n)
            ASSERT_FLOAT_EQ (buffer->getSample (1, n), 0.25f) << n;
        // From sample 65536 on, integer output must be silent, while the float reader's real 0.25
        // may remain up to 70000; the next loop demands silence for both from 70000.
        for (int n = 65536; n < 300000; ++n)
            ASSERT_TRUE (buffer->getSample (0, n) == 0.0f ||
                         (floatingPoint && buffer->getSample (0, n) == 0.25f))
                << n;
        for (int n = 70000; n < 300000; ++n)
            ASSERT_EQ (buffer->getSample (0, n), 0.0f) << n;
    }

    ShortReader nothing (0, 0, false);
    // A reader that claims no samples yields no buffer at all.
    EXPECT_EQ (slivver::decodeAudio (nothing, 0), nullptr);
}
