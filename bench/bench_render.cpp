// Cost of the four-bar render against the engine's own processing of the same
// audio: two sources, 120 BPM, 48 kHz. The render adds the private copy of the
// set-up and the WAV writing; the target is at most 1.2 times the engine alone.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "engine/SlivverAudioProcessor.h"
#include "export/FourBarRender.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr double tempo = 120.0;
constexpr double sampleRate = 48000.0;

juce::File benchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("slivver_bench_render", "", false);
        f.createDirectory();
        return f;
    }();
    return folder;
}

/** A decaying click every beat (a crude drum loop) or a plain tone, as a WAV file. */
juce::File writeLoop (const juce::String& name, double bpm, bool clicks)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> audio (2, (int) (rate * 4.0));
    const int beat = (int) (60.0 / bpm * rate);

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = (double) (i % beat) / rate;
        const float value = clicks ? (float) (std::sin (6.2831853 * 90.0 * t) * std::exp (-t * 12.0))
                                   : 0.3f * (float) std::sin (6.2831853 * 110.0 * i / rate);
        audio.setSample (0, i, value);
        audio.setSample (1, i, value);
    }

    const auto file = benchFolder().getChildFile (name);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return file;
}

void setUp (SlivverAudioProcessor& processor)
{
    static const auto drums = writeLoop ("drums.wav", 120.0, true);
    static const auto tone = writeLoop ("tone.wav", 95.0, false);
    processor.loadSourceFileInternal (drums, false, 120.0, -1, -1);
    processor.loadSourceFileInternal (tone, false, 95.0, -1, -1);
    processor.setSourceParameterValue (0, SlivverAudioProcessor::SourceControl::reverse, 30.0);
    processor.setSourceParameterValue (1, SlivverAudioProcessor::SourceControl::pitch, 5.0);
}

/** The engine alone: the blocks the render processes (sixteen beats plus the
    latency), from a note-on, straight after prepareToPlay. */
double engineSeconds()
{
    SlivverAudioProcessor processor;
    setUp (processor);
    processor.hostBpm.store (tempo);
    processor.setRateAndBufferSizeDetails (sampleRate, slivver::renderBlockSize);
    processor.prepareToPlay (sampleRate, slivver::renderBlockSize);

    const auto frames = slivver::renderLengthInFrames (slivver::exportBeats, tempo, sampleRate) +
                        processor.getLatencySamples();
    juce::AudioBuffer<float> buffer (2, slivver::renderBlockSize);

    const auto start = std::chrono::steady_clock::now();
    for (juce::int64 done = 0; done < frames; done += slivver::renderBlockSize)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** The whole render of the live set-up: copy, prepare, process and write. */
double renderSeconds (const SlivverAudioProcessor& live)
{
    const auto file = benchFolder().getChildFile ("render.wav");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = slivver::renderFourBars (live, file, tempo, sampleRate);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    if (!ok)
        std::abort();
    return seconds;
}

void BM_EngineOnly (benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime (engineSeconds());
}

void BM_FourBarRender (benchmark::State& state)
{
    SlivverAudioProcessor live;
    setUp (live);
    for (auto _ : state)
        state.SetIterationTime (renderSeconds (live));
}

/** Both, alternately in each iteration, so that a busy machine slows both alike. */
void BM_RenderOverEngine (benchmark::State& state)
{
    SlivverAudioProcessor live;
    setUp (live);
    double engineTotal = 0.0, renderTotal = 0.0;

    for (auto _ : state)
    {
        const double engine = engineSeconds();
        const double render = renderSeconds (live);
        engineTotal += engine;
        renderTotal += render;
        state.SetIterationTime (render);
    }

    state.counters["engine_s"] = engineTotal / (double) state.iterations();
    state.counters["render_s"] = renderTotal / (double) state.iterations();
    state.counters["ratio"] = renderTotal / engineTotal;
}

BENCHMARK (BM_EngineOnly)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_FourBarRender)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_RenderOverEngine)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

int main (int argc, char** argv)
{
    const int status = slivver::bench::runBenchmarksWithJuce (argc, argv);
    benchFolder().deleteRecursively();
    return status;
}
