#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Comparing a host's render with the command line's: reading both files, finding
// the lag between them and measuring how far apart they are at that lag.
namespace slivver::ardour
{
/** A WAV file's samples and rate; no channels when it cannot be read. */
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0;
};

Audio readAudio (const juce::File& file);

/** Writes the audio as a 32-bit float WAV file. */
bool writeAudio (const Audio& audio, const juce::File& file);

/** The lag in [from - before, from + after] at which `candidate` best matches
    `reference` (candidate[i + lag] ~ reference[i]), by the sum of products over
    channel 0, returned relative to `from`. */
int bestLag (const Audio& reference, const Audio& candidate, int from, int before, int after);

/** How the candidate, shifted by `lag`, compares with the reference over the first
    `frames` samples (all of the reference when negative; samples beyond the
    candidate's end count as silence). */
struct Difference
{
    float largest = 0;      // the largest absolute difference
    double correlation = 0; // normalised, over both channels
    double referenceRms = 0, candidateRms = 0;
};

Difference compare (const Audio& reference, const Audio& candidate, int lag, int frames = -1);

/** The first sample where either channel's magnitude exceeds `threshold`, or -1. */
int firstSound (const Audio& audio, float threshold);
} // namespace slivver::ardour
