#include "sources/AudioFileDecoding.h"
#include "sources/Mpg123AudioFormat.h"
#include "sources/RegularFileInputStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace slivver
{
namespace
{
// Samples per channel decoded per read call: small enough that a failed read loses
// little, large enough that the per-call overhead does not show.
constexpr int decodeChunkSamples = 1 << 16;

// What a compressed file gets before it has to show that it holds more: about 24 s
// at 44.1 kHz, or 16 samples per byte of file, which covers MP3 down to very low
// bit rates and FLAC of all but digital silence.
constexpr juce::int64 minimumCompressedCapacity = 1 << 20;
constexpr juce::int64 compressedSamplesPerByte = 16;

bool isPcmFormatName (const juce::String& name)
{
    return name == juce::WavAudioFormat().getFormatName() || name == juce::AiffAudioFormat().getFormatName();
}

enum class ReadResult
{
    ok,
    failed
};

/** Float files can hold any bit pattern: NaN and infinities become silence and
    finite samples are limited to +-maxSampleMagnitude (+60 dBFS), so that a damaged
    file cannot turn the engine's output, its filters and the host's mix into NaN.
    Integer formats cannot exceed full scale and are left alone. */
constexpr float maxSampleMagnitude = 1000.0f;

// The framework's WAV and AIFF readers copy whole frames through a buffer of a few
// kilobytes and never return when one frame is larger than it (thousands of
// channels in a damaged header). No real source has more than a surround mix's
// channels, so more than this is not a file we load.
constexpr unsigned int maxSourceChannels = 64;

// For the same reason, a sample wider than any format stores (64-bit float) is a
// damaged header: the framework's AIFF reader reads its size as a signed 16-bit
// value, so a negative one becomes a frame of half a gigabyte. PCM samples narrower
// than a byte make that reader divide by zero bytes per frame.
constexpr unsigned int maxBitsPerSample = 64;
constexpr unsigned int minPcmBitsPerSample = 8;

void makePlayable (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c, start);
        for (int n = 0; n < count; ++n)
            samples[n] = std::isfinite (samples[n])
                             ? juce::jlimit (-maxSampleMagnitude, maxSampleMagnitude, samples[n])
                             : 0.0f;
    }
}

ReadResult readChunk (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, int start, int count)
{
    std::vector<float*> destinations ((size_t) buffer.getNumChannels());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        destinations[(size_t) c] = buffer.getWritePointer (c, start);

    if (reader.read (destinations.data(), buffer.getNumChannels(), start, count))
    {
        if (reader.usesFloatingPointData)
            makePlayable (buffer, start, count);
        return ReadResult::ok;
    }

    // A failed integer read skips the conversion to float, so the chunk may hold raw
    // integer bits. Float readers only ever write finished samples.
    if (!reader.usesFloatingPointData)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, start, count);
    return ReadResult::failed;
}

bool chunkHasSound (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto range =
            juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, start), count);
        if (range.getStart() != 0.0f || range.getEnd() != 0.0f)
            return true;
    }
    return false;
}

bool inputExhausted (juce::AudioFormatReader& reader)
{
    return reader.input == nullptr || reader.input->isExhausted();
}

std::shared_ptr<juce::AudioBuffer<float>> decodeKnownLength (juce::AudioFormatReader& reader, int length)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> ((int) reader.numChannels, length);
    buffer->clear();

    for (int start = 0; start < length; start += decodeChunkSamples)
        if (readChunk (reader, *buffer, start, std::min (decodeChunkSamples, length - start)) ==
            ReadResult::failed)
            break;

    return buffer;
}

std::shared_ptr<juce::AudioBuffer<float>> decodeGrowing (juce::AudioFormatReader& reader, int claimed,
                                                         juce::int64 fileSizeBytes)
{
    const auto firstCapacity = std::max (minimumCompressedCapacity,
                                         std::max<juce::int64> (fileSizeBytes, 0) * compressedSamplesPerByte);
    int capacity = (int) std::min<juce::int64> (claimed, firstCapacity);

    auto buffer = std::make_shared<juce::AudioBuffer<float>> ((int) reader.numChannels, capacity);
    buffer->clear();

    int decoded = 0;
    bool lastChunkHadSound = true;

    while (decoded < claimed)
    {
        if (decoded == capacity)
        {
            // Past the first allocation the header has to be backed by the file:
            // input still unread, or sound still coming out of the decoder.
            if (inputExhausted (reader) && !lastChunkHadSound)
                break;

            capacity = (int) std::min<juce::int64> (claimed, (juce::int64) capacity * 2);
            buffer->setSize (buffer->getNumChannels(), capacity, true, true);
        }

        const int count = std::min (decodeChunkSamples, capacity - decoded);
        const bool failed = readChunk (reader, *buffer, decoded, count) == ReadResult::failed;
        lastChunkHadSound = chunkHasSound (*buffer, decoded, count);
        decoded += count;

        if (failed)
            break;
    }

    // Stopped for want of evidence, the buffer ends where the decoding did; after a
    // failed read the rest of the allocated length stays silent.
    return buffer;
}
} // namespace

void registerSourceFormats (juce::AudioFormatManager& formats)
{
    // The framework's MP3 decoder is compiled out (JUCE_USE_MP3AUDIOFORMAT=0), so the
    // basic formats bring no MP3 reader of their own.
    formats.registerBasicFormats();
    formats.registerFormat (new Mpg123AudioFormat(), false);
}

std::unique_ptr<juce::AudioFormatReader> openAudioFileReader (juce::AudioFormatManager& formats,
                                                              const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format == nullptr || !format->canHandleFile (file))
            continue;

        // Never a plain file stream: opening a pipe that way waits for a writer.
        auto stream = openRegularFileForReading (file);
        if (stream == nullptr)
            return nullptr;

        // The format takes the stream either way: the reader owns it, or it is deleted.
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    return nullptr;
}

int claimedSampleCount (const juce::AudioFormatReader& reader) noexcept
{
    const juce::int64 claimed = reader.lengthInSamples;
    if (reader.numChannels < 1 || reader.numChannels > maxSourceChannels ||
        reader.bitsPerSample > maxBitsPerSample || claimed < 1 || claimed > std::numeric_limits<int>::max())
        return 0;
    if (isPcmFormatName (reader.getFormatName()) && reader.bitsPerSample < minPcmBitsPerSample)
        return 0;
    return (int) claimed;
}

std::shared_ptr<juce::AudioBuffer<float>> decodeAudio (juce::AudioFormatReader& reader,
                                                       juce::int64 fileSizeBytes)
{
    const int claimed = claimedSampleCount (reader);
    if (claimed < 1)
        return nullptr;

    if (isPcmFormatName (reader.getFormatName()) && reader.bitsPerSample > 0)
    {
        // PCM stores every frame, so the file's size bounds the frame count.
        const auto bitsPerFrame = (juce::int64) reader.bitsPerSample * (juce::int64) reader.numChannels;
        const auto framesInFile =
            (std::max<juce::int64> (fileSizeBytes, 0) * 8 + bitsPerFrame - 1) / bitsPerFrame;
        const int length = (int) std::min<juce::int64> (claimed, framesInFile);
        return length < 1 ? nullptr : decodeKnownLength (reader, length);
    }

    return decodeGrowing (reader, claimed, fileSizeBytes);
}

} // namespace slivver
