#include "sources/AudioFileDecoding.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace slivver
{
namespace
{
// Samples per channel decoded per read call: small enough that a failed read loses
// little, large enough that the per-call overhead does not show.
constexpr int decodeChunkSamples = 1 << 16;

bool isUncompressedFormatName (const juce::String& name)
{
    return name == juce::WavAudioFormat().getFormatName() || name == juce::AiffAudioFormat().getFormatName();
}

bool isFlacFormatName (const juce::String& name)
{
#if JUCE_USE_FLAC
    return name == juce::FlacAudioFormat().getFormatName();
#else
    juce::ignoreUnused (name);
    return false;
#endif
}

/** Most sample frames a file of the given size can encode. PCM stores every frame;
    FLAC's densest frame (a constant subframe per channel over 65535 samples) still
    costs header, one byte per channel and a checksum; anything else (MP3 and the
    rest) is bounded generously by FLAC's ratio too, which MP3's smallest frames
    (576 samples in 72 bytes) stay far below. */
juce::int64 maximumFramesForFileSize (const juce::AudioFormatReader& reader, juce::int64 fileSizeBytes)
{
    const auto channels = (juce::int64)reader.numChannels;

    if (isUncompressedFormatName (reader.getFormatName()) && reader.bitsPerSample > 0)
    {
        const auto bitsPerFrame = (juce::int64)reader.bitsPerSample * channels;
        return (fileSizeBytes * 8 + bitsPerFrame - 1) / bitsPerFrame;
    }

    constexpr juce::int64 largestBlock = 65535;
    const juce::int64 smallestFrameBytes = 8 + channels;

    if (isFlacFormatName (reader.getFormatName()))
        return fileSizeBytes / smallestFrameBytes * largestBlock + largestBlock;

    // MP3 readers count whole 1152-sample frames; keep a few frames of slack.
    constexpr juce::int64 samplesPerByte = 32;
    return fileSizeBytes * samplesPerByte + 4 * 1152;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioFileReader (juce::AudioFormatManager& formats,
                                                              const juce::File& file)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format == nullptr || !format->canHandleFile (file))
            continue;

        auto stream = file.createInputStream();
        if (stream == nullptr)
            continue;

        // The format takes the stream either way: the reader owns it, or it is deleted.
        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    return nullptr;
}

int plausibleSampleCount (const juce::AudioFormatReader& reader, juce::int64 fileSizeBytes)
{
    const juce::int64 claimed = reader.lengthInSamples;
    if (reader.numChannels < 1 || claimed < 1 || claimed > std::numeric_limits<int>::max() ||
        fileSizeBytes <= 0)
        return 0;

    return (int)std::min (claimed, maximumFramesForFileSize (reader, fileSizeBytes));
}

std::shared_ptr<juce::AudioBuffer<float>> decodeWholeReader (juce::AudioFormatReader& reader, int numSamples)
{
    const int channels = (int)reader.numChannels;
    auto buffer =
        std::make_shared<juce::AudioBuffer<float>> (std::max (channels, 1), std::max (numSamples, 0));
    buffer->clear();

    std::vector<float*> destinations ((size_t)buffer->getNumChannels());

    for (int start = 0; start < numSamples; start += decodeChunkSamples)
    {
        const int count = std::min (decodeChunkSamples, numSamples - start);
        for (int c = 0; c < buffer->getNumChannels(); ++c)
            destinations[(size_t)c] = buffer->getWritePointer (c, start);

        if (!reader.read (destinations.data(), buffer->getNumChannels(), start, count))
        {
            // A failed integer read skips the conversion to float, so the chunk may
            // hold raw integer bits. Float readers only ever write finished samples.
            if (!reader.usesFloatingPointData)
                for (int c = 0; c < buffer->getNumChannels(); ++c)
                    buffer->clear (c, start, count);
            break;
        }
    }

    return buffer;
}

} // namespace slivver
