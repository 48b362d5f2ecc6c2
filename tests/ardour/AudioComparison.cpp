/*
 * Reads and writes WAV audio and measures how a candidate render matches a reference. bestLag
 * finds the shift at which the two line up, compare measures them at that shift, and firstSound
 * finds where sound begins. bestLag and compare read through a helper that treats positions
 * outside the buffer as silence and reuses the last channel for missing ones. Files of different
 * lengths or channel counts therefore compare without extra checks.
 */
#include "AudioComparison.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace slivver::ardour
{
Audio readAudio (const juce::File& file)
{
    Audio audio;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Files longer than an int can count are refused, since AudioBuffer sizes are ints; the
    // returned value then has no channels and rate 0.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        return audio;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

bool writeAudio (const Audio& audio, const juce::File& file)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), audio.sampleRate, (unsigned int) audio.samples.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it exists; releasing it earlier would leave the stream
    // undeleted when creation fails.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples());
}

namespace
{
float sampleAt (const Audio& audio, int channel, juce::int64 index)
{
    if (index < 0 || index >= audio.samples.getNumSamples() || audio.samples.getNumChannels() == 0)
        return 0.0f;
    return audio.samples.getSample (std::min (channel, audio.samples.getNumChannels() - 1), (int) index);
}
} // namespace

int bestLag (const Audio& reference, const Audio& candidate, int from, int before, int after)
{
    int best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    // Two seconds are plenty to place a pattern of slices.
    const int length = std::min (reference.samples.getNumSamples(), (int) (2 * reference.sampleRate));
    // Tries every lag from -before to after, each time summing products over at most two seconds
    // of channel 0. The strict > keeps the earliest lag on ties. At 48 kHz with before = after =
    // 100 that is 201 × 96000 products.
    for (int lag = -before; lag <= after; ++lag)
    {
        double score = 0;
        for (int i = 0; i < length; ++i)
            score +=
                (double) sampleAt (reference, 0, i) * sampleAt (candidate, 0, (juce::int64) i + from + lag);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

Difference compare (const Audio& reference, const Audio& candidate, int lag, int frames)
{
    Difference difference;
    double products = 0, referenceEnergy = 0, candidateEnergy = 0;
    const int length =
        frames < 0 ? reference.samples.getNumSamples() : std::min (frames, reference.samples.getNumSamples());
    // Always two channels: a mono file's one channel stands in for both.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
        {
            const auto a = sampleAt (reference, channel, i);
            const auto b = sampleAt (candidate, channel, (juce::int64) i + lag);
            difference.largest = std::max (difference.largest, std::abs (a - b));
            products += (double) a * b;
            referenceEnergy += (double) a * a;
            candidateEnergy += (double) b * b;
        }
    if (referenceEnergy > 0 && candidateEnergy > 0)
        difference.correlation = products / std::sqrt (referenceEnergy * candidateEnergy);
    // Each RMS is over 2 × length values; max (1, …) keeps a zero length from dividing by zero.
    difference.referenceRms = std::sqrt (referenceEnergy / std::max (1, 2 * length));
    difference.candidateRms = std::sqrt (candidateEnergy / std::max (1, 2 * length));
    return difference;
}

int firstSound (const Audio& audio, float threshold)
{
    for (int i = 0; i < audio.samples.getNumSamples(); ++i)
        for (int channel = 0; channel < audio.samples.getNumChannels(); ++channel)
            if (std::abs (audio.samples.getSample (channel, i)) > threshold)
                return i;
    return -1;
}
} // namespace slivver::ardour
