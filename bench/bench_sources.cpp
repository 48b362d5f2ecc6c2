/*
 * Times the loading side of sources: decoding a generated three-minute WAV, analysing it
 * (overview, onset and tempo) together and step by step, the full load through the processor, and
 * resampling 32 in-memory sources to a new tempo. The WAV is written once, on the first call of
 * threeMinuteWav, and every benchmark that reads it shares that one file. main deletes it after
 * all benchmarks have run.
 */
#include "engine/SlivverAudioProcessor.h"
#include "sources/AudioFileDecoding.h"
#include "sources/BpmDetection.h"
#include "sources/SourceAnalysis.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Sample rate of every generated buffer and of the WAV, and the rate passed to the analysis calls.
constexpr double rate = 44100.0;

/** Stereo noise hits on a 120 BPM eighth-note grid with decaying tails. */
juce::AudioBuffer<float> makeBeat (double seconds)
{
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    // Fixed seed, so every run writes the same noise.
    juce::Random random (7);
    // One hit every quarter second, 11025 samples: an eighth note at 120 BPM. For 180 s that is
    // 7938000 samples and 720 hits.
    const int step = (int) (rate * 0.25);
    for (int hit = 0; hit * step < length; ++hit)
    {
        // Hits alternate between 0.8 and 0.3, giving an accent on every even hit.
        const float level = hit % 2 == 0 ? 0.8f : 0.3f;
        // The second bound cuts off the last hit at the end of the buffer when the length is not a
        // whole number of steps.
        for (int n = 0; n < step && hit * step + n < length; ++n)
        {
            // Exponential decay with a time constant of 2000 samples, about 45 ms at 44.1 kHz.
            const float envelope = level * std::exp (-(float) n / 2000.0f);
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, hit * step + n, envelope * (random.nextFloat() * 2.0f - 1.0f));
        }
    }
    return audio;
}

/** A three-minute 16-bit stereo WAV, written once per run. */
const juce::File& threeMinuteWav()
{
    // Built on the first call only; later calls return the same file.
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("slivver_bench_source", ".wav", false);
        const auto audio = makeBeat (180.0);
        juce::WavAudioFormat wav;
        // The writer takes ownership of the released stream and is destroyed when the lambda
        // returns, which finishes the file before any benchmark reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (f.createOutputStream().release(), rate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return f;
    }();
    return file;
}

void decodeOnly (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto& file = threeMinuteWav();

    for (auto _ : state)
    {
        // The reader is opened inside the loop, so each iteration pays for both opening and
        // decoding.
        auto reader = slivver::openAudioFileReader (formats, file);
        auto buffer = slivver::decodeAudio (*reader, file.getSize());
        benchmark::DoNotOptimize (buffer->getReadPointer (0));
    }
}

void analysisOnly (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Decoding happens once, outside the timed loop, so only the analysis is measured.
    auto reader = slivver::openAudioFileReader (formats, threeMinuteWav());
    const auto buffer = slivver::decodeAudio (*reader, threeMinuteWav().getSize());

    for (auto _ : state)
    {
        auto analysis = slivver::analyseSourceAudio (*buffer, rate);
        benchmark::DoNotOptimize (analysis.overview.data());
        benchmark::DoNotOptimize (slivver::detectBpmFromAudio (*buffer, rate));
    }
}

/** The analysis steps one by one, to see where the time goes. */
template <int step> void analysisStep (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = slivver::openAudioFileReader (formats, threeMinuteWav());
    const auto buffer = slivver::decodeAudio (*reader, threeMinuteWav().getSize());

    for (auto _ : state)
    {
        // Chosen at compile time: step 0 times the overview and onset analysis, and any other step
        // times the tempo detection.
        if constexpr (step == 0)
            benchmark::DoNotOptimize (slivver::analyseSourceAudio (*buffer, rate).overview.data());
        else
            benchmark::DoNotOptimize (slivver::detectBpmFromAudio (*buffer, rate));
    }
}

/** The whole load: decode, overview, onset and tempo, as the editor's load does it. */
void loadWithAnalysis (benchmark::State& state)
{
    SlivverAudioProcessor processor;
    const auto& file = threeMinuteWav();

    for (auto _ : state)
    {
        if (!processor.loadSourceFileInternal (file, true, 0.0, -1, -1))
            state.SkipWithError ("load failed");
        // Removing the source is untimed, so each load starts from an empty processor and the new
        // source is always at index 0.
        state.PauseTiming();
        processor.removeSource (0);
        state.ResumeTiming();
    }
}

/** 32 sources of 30 s stereo resampled to a new tempo each iteration. */
void syncThirtyTwoSources (benchmark::State& state)
{
    SlivverAudioProcessor processor;
    // One decoded buffer is shared by all 32 loaded sources, so set-up allocates a single 30 s
    // buffer.
    const auto decoded = std::make_shared<juce::AudioBuffer<float>> (makeBeat (30.0));
    {
        // Both lists are filled under the processor's source lock, with one SourceData and one
        // LoadedSource per index.
        const juce::ScopedLock lock (processor.sourcesLock);
        for (int i = 0; i < 32; ++i)
        {
            SlivverAudioProcessor::SourceData data;
            data.path = "/bench/source" + juce::String (i) + ".wav";
            // Tempi run from 90 to 121 BPM, so each source needs a different resampling ratio.
            data.bpm = 90.0 + i;
            data.parameterSlot = i;
            processor.sources.push_back (data);

            SlivverAudioProcessor::LoadedSource loaded;
            loaded.path = data.path;
            loaded.buffer = decoded;
            loaded.sampleRate = rate;
            loaded.bpm = data.bpm;
            processor.loadedSources.push_back (loaded);
        }
    }

    double target = 140.0;
    for (auto _ : state)
    {
        // Alternates between 140 and 141 BPM, so each iteration asks for a tempo other than the
        // one just synced.
        target = target == 140.0 ? 141.0 : 140.0;
        // The returned count of synced sources must equal all 32 sources.
        if (processor.syncAllSourcesToBpm (target) != 32)
            state.SkipWithError ("sync failed");
    }

    // Seconds of source audio processed per second of wall-clock time.
    state.counters["realtime_factor"] =
        benchmark::Counter (32 * 30.0, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

// Each of these runs for at least 2 s, and UseRealTime reports wall time instead of CPU time.
BENCHMARK (decodeOnly)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (analysisOnly)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (analysisStep<0>)->Name ("overviewAndOnsetStep")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (analysisStep<1>)->Name ("tempoStep")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (loadWithAnalysis)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
BENCHMARK (syncThirtyTwoSources)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);

int main (int argc, char** argv)
{
    const int status = slivver::bench::runBenchmarksWithJuce (argc, argv);
    // Removes the shared WAV once all benchmarks are done.
    threeMinuteWav().deleteFile();
    return status;
}
