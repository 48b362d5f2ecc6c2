#include "support/PlaybackHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

// The playback engine against the bare pitch shifter it is built around: 48 kHz
// stereo, 512-sample blocks, two sources, pitch range 12, stretch 50, repeat 30,
// chop 1/8, a note held with the transport playing.
namespace
{
using namespace slivver::test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockPeriodSeconds = blockSize / sampleRate;

/** The engine, prepared and playing. */
struct EngineSetUp
{
    PlaybackRig rig;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer noteOn, none;

    explicit EngineSetUp (int numChannels = 2)
        : rig (sampleRate, blockSize, numChannels)
        , buffer (numChannels, blockSize)
    {
        auto& processor = *rig.processor;
        setParameter (processor.chopSizeParameter, 4.0f);

        SlivverAudioProcessor::SourceData settings;
        settings.pitchRange = 12.0;
        settings.stretch = 50.0;
        settings.repeat = 30.0;
        addSource (processor, makeSineAudio (220.0, 44100.0, 44100 * 8, 2), 44100.0, 100.0, settings);
        addSource (processor, makeSineAudio (330.0, 48000.0, 48000 * 6, 2), 48000.0, 126.0, settings);

        rig.playHead.bpm = 120.0;
        rig.playHead.ppq = 0.0;
        rig.playHead.playing = true;
        rig.prepare();
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        runBlock (noteOn);
    }

    void runBlock (juce::MidiBuffer& midi)
    {
        rig.processor->processBlock (buffer, midi);
        rig.playHead.advance (blockSize, sampleRate);
    }

    void runBlock() { runBlock (none); }
};

/** The bare shifter on the same kind of input, with a new factor per 1/8 chop. */
struct ShifterSetUp
{
    slivver::PitchShifter shifter;
    juce::AudioBuffer<float> input{ 2, blockSize }, output{ 2, blockSize };
    std::mt19937 rng{ 1 };
    int samplesToNextChop = 0;
    double phase = 0.0;

    ShifterSetUp()
    {
        shifter.prepare (sampleRate, 2, blockSize);
        shifter.reset();
    }

    void runBlock()
    {
        for (int i = 0; i < blockSize; ++i, phase += 2.0 * M_PI * 220.0 / sampleRate)
            for (int ch = 0; ch < 2; ++ch)
                input.setSample (ch, i, 0.5f * (float) std::sin (phase));

        // Same kind of factor changes as the engine: segment cuts at the chop lines.
        int done = 0;
        while (done < blockSize)
        {
            if (samplesToNextChop == 0)
            {
                const int semitones = std::uniform_int_distribution<int> (-12, 12) (rng);
                const int speed = std::uniform_int_distribution<int> (0, 3) (rng);
                const double speedFactor = speed == 0 ? 0.5 : speed == 1 ? 2.0 : 1.0;
                shifter.setTransposeFactor (std::pow (2.0, semitones / 12.0) / speedFactor);
                samplesToNextChop = 12000;
            }
            const int count = std::min (blockSize - done, samplesToNextChop);
            const float* in[2] = { input.getReadPointer (0, done), input.getReadPointer (1, done) };
            float* out[2] = { output.getWritePointer (0, done), output.getWritePointer (1, done) };
            shifter.process (in, out, count);
            done += count;
            samplesToNextChop -= count;
        }
    }
};

void setRealTimeCounter (benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter ((double) state.iterations() * blockPeriodSeconds, benchmark::Counter::kIsRate);
}

void BM_EngineProcessBlock (benchmark::State& state)
{
    EngineSetUp engine;
    for (auto _ : state)
    {
        engine.runBlock();
        benchmark::DoNotOptimize (engine.buffer.getReadPointer (0));
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_EngineProcessBlock)->Unit (benchmark::kMicrosecond)->MinTime (5.0);

// A mono output bypasses the shifter: what everything else costs (for one channel).
void BM_EngineMonoWithoutShifter (benchmark::State& state)
{
    EngineSetUp engine (1);
    for (auto _ : state)
    {
        engine.runBlock();
        benchmark::DoNotOptimize (engine.buffer.getReadPointer (0));
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_EngineMonoWithoutShifter)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

void BM_ShifterAlone (benchmark::State& state)
{
    ShifterSetUp shifter;
    for (auto _ : state)
    {
        shifter.runBlock();
        benchmark::DoNotOptimize (shifter.output.getReadPointer (0));
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_ShifterAlone)->Unit (benchmark::kMicrosecond)->MinTime (5.0);

/** Per-block times over 60 s of audio for both, as fractions of the block period. */
void BM_BlockTimeDistribution (benchmark::State& state)
{
    constexpr int blocks = (int) (60.0 / blockPeriodSeconds);

    // The two run block by block in turn, so both meet the same machine noise.
    auto timeBlock = [] (auto& subject)
    {
        const auto start = std::chrono::steady_clock::now();
        subject.runBlock();
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double> (end - start).count() / blockPeriodSeconds;
    };

    auto percentile = [] (std::vector<double> values, double p)
    {
        std::sort (values.begin(), values.end());
        const auto index =
            (size_t) std::min ((double) values.size() - 1.0, std::ceil (p * values.size()) - 1.0);
        return values[index];
    };

    for (auto _ : state)
    {
        EngineSetUp engine;
        ShifterSetUp shifter;
        std::vector<double> engineTimes, shifterTimes;
        engineTimes.reserve ((size_t) blocks);
        shifterTimes.reserve ((size_t) blocks);
        for (int b = 0; b < blocks; ++b)
        {
            engineTimes.push_back (timeBlock (engine));
            shifterTimes.push_back (timeBlock (shifter));
        }

        double engineTotal = 0.0, shifterTotal = 0.0;
        for (double t : engineTimes)
            engineTotal += t;
        for (double t : shifterTimes)
            shifterTotal += t;

        for (const auto& [name, times] :
             { std::pair{ "engine", &engineTimes }, std::pair{ "shifter", &shifterTimes } })
        {
            state.counters[std::string (name) + "_p50"] = percentile (*times, 0.50);
            state.counters[std::string (name) + "_p99"] = percentile (*times, 0.99);
            state.counters[std::string (name) + "_p99.9"] = percentile (*times, 0.999);
            state.counters[std::string (name) + "_max"] = *std::max_element (times->begin(), times->end());
        }
        state.counters["p99.9_ratio"] = percentile (engineTimes, 0.999) / percentile (shifterTimes, 0.999);
        state.counters["overhead_vs_shifter"] = engineTotal / shifterTotal - 1.0;
    }
}
BENCHMARK (BM_BlockTimeDistribution)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit; // the processor's parameters expect it
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
