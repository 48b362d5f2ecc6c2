#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace slivver
{
/** Registers the formats sources are read with: the framework's WAV (the default),
    AIFF, FLAC and Ogg-Vorbis readers, then MP3 through libmpg123. */
void registerSourceFormats (juce::AudioFormatManager& formats);

/** Opens a reader the way the loader needs it: each registered format, in
    registration order, that claims the file's extension gets a fresh stream on the
    file; the first reader obtained wins. Null when no format yields one, and when
    the file is not a regular file (see openRegularFileForReading). */
std::unique_ptr<juce::AudioFormatReader> openAudioFileReader (juce::AudioFormatManager& formats,
                                                              const juce::File& file);

/** The reader's claimed length as a sample count, or 0 when the claim is unusable:
    no channels, more channels or wider samples than any real source has, no
    samples, or more than a 32-bit sample count holds. */
int claimedSampleCount (const juce::AudioFormatReader& reader) noexcept;

/** Decodes the whole of a reader's audio into a new buffer with all its channels.
    Null when there is nothing to decode (see claimedSampleCount).

    Headers are not trusted with memory: for PCM files the length is limited to what
    `fileSizeBytes` can hold; for compressed files the buffer grows in steps while
    the decoder still has input to work on or still delivers sound, so a header that
    claims hours of audio in a small file costs little. Samples the reader does not
    deliver stay silent; a failed read never leaves unconverted integer data behind.
    Samples of float formats that are not finite become silence, and finite ones are
    limited to +-1000 (+60 dBFS). */
std::shared_ptr<juce::AudioBuffer<float>> decodeAudio (juce::AudioFormatReader& reader,
                                                       juce::int64 fileSizeBytes);

} // namespace slivver
