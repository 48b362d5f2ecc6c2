/*
 * Builds test inputs on disk and in memory: a self-deleting temporary folder, audio files written
 * by the JUCE writer chosen from the file's extension, MP3 files made by running the external lame
 * program on a WAV, raw byte files, and synthetic signals (a seeded drum loop and a plain sine).
 * The drum loop steps through eighth notes and adds kick and noise-hit envelopes into a cleared
 * buffer, so overlapping hits sum rather than overwrite each other. The file writers report
 * failure by returning false rather than throwing.
 */
#include "support/SourceFixtures.h"

#include <cmath>
#include <memory>

namespace slivver::testing
{
TemporaryFolder::TemporaryFolder()
    // CTest runs test programs in parallel: a unique name keeps one program from
    // deleting another's folder.
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("slivver_test_" + juce::Uuid().toString()))
{
    root.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    // Removes the folder together with everything the tests wrote into it.
    root.deleteRecursively();
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     int bitsPerSample)
{
    // The extension is lowercased before the comparison, so "LOOP.WAV" picks the WAV writer; an
    // unknown extension returns false before the file is touched.
    const auto extension = file.getFileExtension().toLowerCase();
    std::unique_ptr<juce::AudioFormat> format;
    if (extension == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == ".aif" || extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (extension == ".ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        return false;

    // A JUCE file output stream writes after any existing content, so the old file is deleted
    // first; otherwise the new audio would follow the old bytes.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    // Only the Ogg writer gets a non-zero quality option index; every other format is passed 0.
    const int quality = extension == ".ogg" ? 4 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, quality));
    if (writer == nullptr)
        return false;
    // Ownership passes only after the writer exists; if createWriterFor fails, the unique_ptr
    // still frees the stream on return.
    stream.release(); // owned by the writer now

    // An empty buffer skips the write call and counts as success.
    return audio.getNumSamples() == 0 || writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool encodeMp3 (const juce::File& wavFile, const juce::File& mp3File, const juce::StringArray& options)
{
    juce::ChildProcess lame;
    juce::StringArray command{ "lame", "--quiet" };
    command.addArray (options);
    command.add (wavFile.getFullPathName());
    command.add (mp3File.getFullPathName());
    // Stream flags of 0 capture neither of the encoder's output streams; a missing lame program
    // makes start fail.
    if (!lame.start (command, 0))
        return false;
    lame.waitForProcessToFinish (60000);
    // Both a zero exit code and an existing output file are needed, so a failed encoder gives
    // false even if it left a partial file.
    return lame.getExitCode() == 0 && mp3File.existsAsFile();
}

bool writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.deleteFile();
    return file.replaceWithData (data, size);
}

namespace
{
void addKick (juce::AudioBuffer<float>& out, int start, float level, double sampleRate)
{
    // Each kick lasts a quarter of a second or up to the buffer's end: at 44100 Hz that is 11025
    // samples, but a kick starting 5000 samples before the end gets only 5000.
    const int length = std::min ((int) (0.25 * sampleRate), out.getNumSamples() - start);
    double phase = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double t = n / sampleRate;
        // The pitch falls from 140 Hz at the onset towards 50 Hz. Phase is accumulated per sample
        // rather than computed from t, so the changing frequency produces no jumps in the
        // waveform.
        const double frequency = 50.0 + 90.0 * std::exp (-t * 30.0);
        phase += 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        const auto value = (float) (level * std::sin (phase) * std::exp (-t * 14.0));
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.addSample (c, start + n, value);
    }
}

void addNoiseHit (juce::AudioBuffer<float>& out, int start, float level, double decaySeconds, double toneHz,
                  bool brighten, juce::Random& random, double sampleRate)
{
    // A hit lasts six decay constants, e.g. 0.05 s gives 0.3 s, by which time e^-6 (about 0.25 %)
    // of the level remains.
    const int length = std::min ((int) (decaySeconds * 6.0 * sampleRate), out.getNumSamples() - start);
    float previous = 0.0f;
    for (int n = 0; n < length; ++n)
    {
        const double t = n / sampleRate;
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        // A first difference tilts white noise towards the top end, as hats sound.
        const float body = brighten ? 0.5f * (noise - previous) : noise;
        previous = noise;
        const double tone =
            toneHz > 0.0 ? 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * t) : 0.0;
        const auto value = (float) (level * (body + tone) * std::exp (-t / decaySeconds));
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.addSample (c, start + n, value);
    }
}
} // namespace

juce::AudioBuffer<float> synthesizeDrumPattern (double bpm, double seconds, double sampleRate, int channels,
                                                std::int64_t seed)
{
    const int length = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> out (channels, length);
    out.clear();
    // The level variations and the noise both draw from this one generator in a fixed order, so
    // adding, removing or reordering a hit changes every later hit.
    juce::Random random (seed);

    // At 120 BPM and 44100 Hz a beat is 22050 samples; eighth 3 is beat 1.5 and starts at sample
    // 33075.
    const double samplesPerBeat = sampleRate * 60.0 / bpm;
    const auto varied = [&random] (float level, float spread)
    { return level * (1.0f - spread * random.nextFloat()); };

    // The loop ends at the first eighth that would start at or past the end; hits near the end are
    // cut short by the helpers' length limits.
    for (int eighth = 0;; ++eighth)
    {
        const double beat = eighth * 0.5;
        const auto start = (int) std::llround (beat * samplesPerBeat);
        if (start >= length)
            break;

        // Eight eighths make a bar, so (eighth / 8) % 2 == 1 picks every second bar; the pickup is
        // the off-beat after beat two (beatInBar 1), just before beat three.
        const int beatInBar = (eighth / 2) % 4;
        const bool onBeat = eighth % 2 == 0;

        if (onBeat && (beatInBar == 0 || beatInBar == 2))
            addKick (out, start, varied (0.8f, 0.15f), sampleRate);
        if (!onBeat && beatInBar == 1 && (eighth / 8) % 2 == 1)
            addKick (out, start, varied (0.5f, 0.2f), sampleRate);
        if (onBeat && (beatInBar == 1 || beatInBar == 3))
            addNoiseHit (out, start, varied (0.5f, 0.2f), 0.05, 190.0, false, random, sampleRate);

        // Hats fall on every eighth, louder on the beat; nextFloat lies in [0, 1), so a spread of
        // 0.4 leaves between 60 % and 100 % of the base level.
        addNoiseHit (out, start, varied (onBeat ? 0.22f : 0.14f, 0.4f), 0.012, 0.0, true, random, sampleRate);
    }

    return out;
}

juce::AudioBuffer<float> makeSine (double frequency, double seconds, double sampleRate, int channels,
                                   float level)
{
    const int length = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> out (channels, length);
    // Each sample's phase is computed from n directly rather than accumulated, so the waveform
    // does not drift over long signals, and every channel gets the same value.
    for (int n = 0; n < length; ++n)
    {
        const auto value =
            (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * n / sampleRate));
        for (int c = 0; c < channels; ++c)
            out.setSample (c, n, value);
    }
    return out;
}

} // namespace slivver::testing
