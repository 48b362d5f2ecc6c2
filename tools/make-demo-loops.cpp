// make-demo-loops: synthesizes the demo loops shipped in demo/ (a drum loop and a
// bass line at known tempi). Deterministic: the same program writes the same bytes.
//
//   make-demo-loops [FOLDER]      (default: ./demo)

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
// Small files: mono, 16-bit, 22.05 kHz, two bars each.
constexpr double sampleRate = 22050.0;
// 2π written out as a literal.
constexpr double twoPi = 6.283185307179586;

struct Loop
{
    const char* fileName;
    double bpm;
    // Builds the loop's audio for the given tempo; main passes the entry's own bpm.
    juce::AudioBuffer<float> (*make) (double bpm);
};

int samplesPerStep (double bpm, int stepsPerBeat)
{
    // Rounds one step to whole samples: at 120 BPM with four steps a beat, 60 / 120 / 4 = 0.125 s,
    // or 2756.25 samples, which rounds to 2756.
    return (int) std::lround (60.0 / bpm / stepsPerBeat * sampleRate);
}

void addKick (juce::AudioBuffer<float>& out, int at, float level)
{
    // Phase is accumulated sample by sample so the pitch sweep stays continuous; the frequency
    // falls from 135 Hz at the onset towards 45 Hz.
    double phase = 0.0;
    // Runs for at most 0.35 s (7717 samples) and stops at the buffer end, so a late kick is cut
    // off rather than wrapped.
    for (int i = 0; at + i < out.getNumSamples() && i < (int) (0.35 * sampleRate); ++i)
    {
        const double t = i / sampleRate;
        const double frequency = 45.0 + 90.0 * std::exp (-t * 30.0); // quick downward sweep
        phase += twoPi * frequency / sampleRate;
        out.addSample (0, at + i, level * (float) (std::sin (phase) * std::exp (-t * 9.0)));
    }
}

void addNoiseHit (juce::AudioBuffer<float>& out, int at, float level, double decay, double toneHz,
                  float toneLevel, bool bright, juce::Random& random)
{
    float previous = 0.0f;
    // Runs for at most 0.25 s (5512 samples), and is also cut at the buffer end.
    for (int i = 0; at + i < out.getNumSamples() && i < (int) (0.25 * sampleRate); ++i)
    {
        const double t = i / sampleRate;
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        // A first difference tilts the noise towards the top end for the hats.
        const float shaped = bright ? noise - previous : noise;
        previous = noise;
        const float tone = toneLevel * (float) std::sin (twoPi * toneHz * t);
        out.addSample (0, at + i, level * (shaped + tone) * (float) std::exp (-t * decay));
    }
}

juce::AudioBuffer<float> makeDrums (double bpm)
{
    const int step = samplesPerStep (bpm, 4); // sixteenth notes
    // 32 sixteenth-note steps make two bars.
    juce::AudioBuffer<float> out (1, step * 32);
    out.clear();
    // The fixed seed keeps the noise, and so the file, the same on every run. The order of the
    // addNoiseHit calls decides which random values each hit uses.
    juce::Random random (120);

    for (int bar = 0; bar < 2; ++bar)
    {
        const int base = bar * 16 * step;
        for (const int s : { 0, 8, 10 })
            addKick (out, base + s * step, s == 10 ? 0.6f : 0.85f);
        if (bar == 1)
            addKick (out, base + 14 * step, 0.5f);
        for (const int s : { 4, 12 })
            addNoiseHit (out, base + s * step, 0.45f, 22.0, 185.0, 0.6f, false, random);
        for (int s = 0; s < 16; s += 2)
            addNoiseHit (out, base + s * step, s % 4 == 0 ? 0.16f : 0.09f, 70.0, 0.0, 0.0f, true, random);
    }

    return out;
}

juce::AudioBuffer<float> makeBass (double bpm)
{
    const int step = samplesPerStep (bpm, 2); // eighth notes
    juce::AudioBuffer<float> out (1, step * 16);
    out.clear();

    // Semitones above A1 (55 Hz), one per eighth note (-1 rests); the second bar
    // answers the first. Notes on the beat are louder, so the pulse is the quarter.
    const int notes[16] = { 0, -1, 12, 0, 3, -1, 7, 5, 0, -1, 12, 0, 10, -1, 5, 3 };
    float lowpass = 0.0f;

    for (int n = 0; n < 16; ++n)
    {
        if (notes[n] < 0)
            continue;

        // For example, note 12 gives 110 Hz and note 7 about 82.4 Hz.
        const double frequency = 55.0 * std::pow (2.0, notes[n] / 12.0);
        const double level = n % 2 == 0 ? 0.4 : 0.18;
        // On-beat notes last 0.85 of a step and off-beat notes half a step. At 100 BPM a step is
        // 6615 samples, so notes run 5622 or 3307 samples and each ends before the next step
        // begins.
        const int length = (int) (step * (n % 2 == 0 ? 0.85 : 0.5));
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            double saw = 0.0;
            // The first six harmonics at 1/h amplitude approximate a sawtooth.
            for (int h = 1; h <= 6; ++h)
                saw += std::sin (twoPi * frequency * h * t) / h;

            // Linear ramps fade in over 0.004 s (about 88 samples) and out over the last 0.01 s
            // (about 220 samples).
            const double attack = std::min (1.0, i / (0.004 * sampleRate));
            const double release = std::min (1.0, (length - i) / (0.01 * sampleRate));
            const float sample = (float) (level * saw * attack * release * std::exp (-t * 4.0));
            // One-pole low-pass with coefficient 0.25. Its state is declared outside the note
            // loop, so it carries over from one note to the next.
            lowpass += 0.25f * (sample - lowpass);
            out.addSample (0, n * step + i, lowpass);
        }
    }

    return out;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // Deleting first matters because FileOutputStream opens an existing file at its end and would
    // append to it.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer now owns the stream. Releasing it only after a successful create lets unique_ptr
    // delete the stream when creation fails.
    stream.release();

    // The writer finishes the file when it is destroyed on return.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

int main (int argc, char** argv)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "demo");
    // createDirectory also succeeds when the folder already exists.
    if (!folder.createDirectory())
    {
        std::cerr << "error: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const Loop loops[] = { { "drums_120bpm.wav", 120.0, makeDrums }, { "bass_100bpm.wav", 100.0, makeBass } };

    for (const auto& loop : loops)
    {
        const auto file = folder.getChildFile (loop.fileName);
        if (!writeWav (file, loop.make (loop.bpm)))
        {
            std::cerr << "error: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "wrote " << file.getFullPathName() << " (" << loop.bpm << " BPM)\n";
    }

    return 0;
}
