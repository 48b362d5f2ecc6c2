#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace slivver
{
/** Opens a reader the way the loader needs it: each registered format, in
    registration order, that claims the file's extension gets a fresh stream on the
    file; the first reader obtained wins. Null when no format yields one. */
std::unique_ptr<juce::AudioFormatReader> openAudioFileReader (juce::AudioFormatManager& formats,
                                                              const juce::File& file);

/** The number of samples per channel worth allocating for a reader: its claimed
    length, limited to what a file of `fileSizeBytes` bytes could possibly encode in
    the reader's format, so that a lying header cannot make us allocate gigabytes.
    0 when the claim is unusable (no channels, no samples, or more than the 32-bit
    sample count holds). */
int plausibleSampleCount (const juce::AudioFormatReader& reader, juce::int64 fileSizeBytes);

/** Decodes `numSamples` samples of every channel into a new cleared buffer. After a
    read that fails, the rest of the buffer stays silent, and so does the failed part
    when it may hold unconverted integer data. */
std::shared_ptr<juce::AudioBuffer<float>> decodeWholeReader (juce::AudioFormatReader& reader, int numSamples);

} // namespace slivver
