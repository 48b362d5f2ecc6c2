#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace slivver::testing
{
/** A fresh folder under the system's temporary directory, deleted with its contents
    when the object goes. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& folder() const noexcept { return root; }
    juce::File file (const juce::String& name) const { return root.getChildFile (name); }

private:
    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Writes `audio` with the writer that matches the file's extension (.wav, .aif,
    .aiff, .flac, .ogg, any letter case). Returns false when no writer can be made. */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     int bitsPerSample = 16);

/** Encodes a WAV file to MP3 with the command-line `lame` encoder, with its options
    (128 kb/s constant bit rate unless `options` says otherwise, e.g. "-V", "2" for
    variable bit rate, "-t" for no encoder-delay header). */
bool encodeMp3 (const juce::File& wavFile, const juce::File& mp3File,
                const juce::StringArray& options = { "-b", "128" });

/** Writes raw bytes to a file, replacing what was there. */
bool writeBytes (const juce::File& file, const void* data, size_t size);

/** A drum loop: kick on beats one and three (plus a pickup before three), snare on two
    and four, eighth-note hats; every hit's level varies a little, from a seeded
    generator so that a pattern is the same in every run. */
juce::AudioBuffer<float> synthesizeDrumPattern (double bpm, double seconds, double sampleRate,
                                                int channels = 2, std::int64_t seed = 1);

/** A sine of constant level. */
juce::AudioBuffer<float> makeSine (double frequency, double seconds, double sampleRate, int channels = 1,
                                   float level = 0.5f);

} // namespace slivver::testing
