#include "support/PlaybackHarness.h"

#include "BenchMain.h"
#include "BenchTiming.h"

// The library's FFT header uses std::memcpy without including <cstring>.
#include <cstring>

#include "signalsmith-stretch/signalsmith-stretch.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <random>
#include <thread>

// The playback engine against the bare pitch shifter it is built around: 48 kHz
// stereo, two sources, pitch range 12, stretch 50, repeat 30, chop 1/8, a note held
// with the transport playing.
namespace
{
using namespace slivver::test;
using namespace slivver::bench;

constexpr double sampleRate = 48000.0;
constexpr int defaultBlockSize = 512;

double blockPeriod (int blockSize)
{
    return blockSize / sampleRate;
}

/** The engine, prepared and playing. */
struct EngineSetUp
{
    PlaybackRig rig;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer noteOn, none;

    int blockSize;

    explicit EngineSetUp (int numChannels = 2, int block = defaultBlockSize)
        : rig (sampleRate, block, numChannels)
        , buffer (numChannels, block)
        , blockSize (block)
    {
        auto& processor = *rig.processor;
        setParameter (processor.chopSizeParameter, 4.0f);

        const auto settings = busyShifterSource();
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
    int blockSize;
    juce::AudioBuffer<float> input, output;
    std::mt19937 rng{ 1 };
    int samplesToNextChop = 0;
    double phase = 0.0;

    explicit ShifterSetUp (int block = defaultBlockSize)
        : blockSize (block)
        , input (2, block)
        , output (2, block)
    {
        shifter.prepare (sampleRate, 2, 1);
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

/** Seconds of audio per second of CPU (x_realtime); its inverse is the CPU share of
    one core that a second of audio costs. */
void setRealTimeCounter (benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter (
        (double) state.iterations() * blockPeriod (defaultBlockSize), benchmark::Counter::kIsRate);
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

/** Seconds the virtual machine's host gave this machine's processors to others
    ("steal" in /proc/stat), all processors together; 0 where there is no such figure.
    A stall it causes is no fault of ours, so the distribution reports it alongside. */
double stolenSeconds()
{
    std::ifstream stat ("/proc/stat");
    std::string label;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    if (!(stat >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) ||
        label != "cpu")
        return 0.0;
    return steal / (double) sysconf (_SC_CLK_TCK);
}

/** Per-block times of the engine and of the bare shifter, as fractions of the block period, over a minute of
   audio (SLIVVER_BENCH_SECONDS) at the block size given as the first argument. The blocks are paced in real
   time, as a host's audio callback is: both subjects run in every period, then the loop sleeps until the next
   one. */
void BM_BlockTimeDistribution (benchmark::State& state)
{
    maybeRunAsAudioThread();
    const int blockSize = (int) state.range (0);
    const double period = blockPeriod (blockSize);
    const int blocks = (int) (secondsOfAudio() / period);

    using Clock = std::chrono::steady_clock;
    auto threadCpuSeconds = []
    {
        timespec now{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    };
    // Wall time (what the host sees) and, for the engine, the audio thread's own CPU
    // time in the block, which leaves out the time the machine's host took away.
    double lastCpuTime = 0.0;
    auto timeBlock = [&] (auto& subject)
    {
        const double cpuStart = threadCpuSeconds();
        const auto start = Clock::now();
        subject.runBlock();
        const auto end = Clock::now();
        lastCpuTime = (threadCpuSeconds() - cpuStart) / period;
        return std::chrono::duration<double> (end - start).count() / period;
    };

    for (auto _ : state)
    {
        EngineSetUp engine (2, blockSize);
        ShifterSetUp shifter (blockSize);
        std::vector<double> engineTimes, engineCpuTimes, shifterTimes;
        engineTimes.reserve ((size_t) blocks);
        engineCpuTimes.reserve ((size_t) blocks);
        shifterTimes.reserve ((size_t) blocks);

        const auto periodDuration =
            std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (period));
        const double stolenBefore = stolenSeconds();
        auto deadline = Clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            engineTimes.push_back (timeBlock (engine));
            engineCpuTimes.push_back (lastCpuTime);
            shifterTimes.push_back (timeBlock (shifter));
            deadline += periodDuration;
            std::this_thread::sleep_until (deadline);
        }

        for (const auto& [name, times] :
             { std::pair{ "engine", &engineTimes }, std::pair{ "engine_cpu", &engineCpuTimes },
               std::pair{ "shifter", &shifterTimes } })
        {
            state.counters[std::string (name) + "_p50"] = percentile (*times, 0.50);
            state.counters[std::string (name) + "_p99"] = percentile (*times, 0.99);
            state.counters[std::string (name) + "_p99.9"] = percentile (*times, 0.999);
            state.counters[std::string (name) + "_max"] = *std::max_element (times->begin(), times->end());
        }
        state.counters["engine_latency"] = engine.rig.processor->getLatencySamples();
        state.counters["machine_stolen_seconds"] = stolenSeconds() - stolenBefore;
    }
}
BENCHMARK (BM_BlockTimeDistribution)
    ->Arg (64)
    ->Arg (128)
    ->Arg (256)
    ->Arg (512)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

/** The engine's own input to the shifter, and the factor it set, recorded once: the
    same set-up with a mono output renders the same slices, unshifted. */
struct RecordedShifterInput
{
    static constexpr int recordBlock = 480; // 25 to a 1/8 chop at 120 BPM
    std::vector<float> samples;
    std::vector<double> factors; // one per recordBlock

    explicit RecordedShifterInput (double seconds)
    {
        EngineSetUp mono (1, recordBlock);
        const int blocks = (int) (seconds * sampleRate / recordBlock);
        for (int b = 0; b < blocks; ++b)
        {
            mono.runBlock();
            const float* data = mono.buffer.getReadPointer (0);
            samples.insert (samples.end(), data, data + recordBlock);
            factors.push_back (mono.rig.processor->pitchRatio);
        }
    }
};

/** The bare library (no adapter) on a recorded input, configured as the engine
    configures it, in blocks of blockSize cut where the factor changes, as the engine
    cuts them. */
void shiftRecording (const RecordedShifterInput& input, int blockSize, std::vector<float>& out)
{
    signalsmith::stretch::SignalsmithStretch<float> shifter (1);
    shifter.configure (2, slivver::PitchShifter::blockSamplesFor (sampleRate),
                       slivver::PitchShifter::intervalSamplesFor (sampleRate));
    const int total = (int) input.samples.size();
    out.resize ((size_t) blockSize * 2);
    for (int start = 0; start < total; start += blockSize)
    {
        const int end = std::min (total, start + blockSize);
        for (int from = start; from < end;)
        {
            const int segmentEnd = std::min (end, (from / RecordedShifterInput::recordBlock + 1) *
                                                      RecordedShifterInput::recordBlock);
            shifter.setTransposeFactor (
                (float) input.factors[(size_t) (from / RecordedShifterInput::recordBlock)]);
            const float* in[2] = { input.samples.data() + from, input.samples.data() + from };
            float* o[2] = { out.data(), out.data() + blockSize };
            shifter.process (in, segmentEnd - from, o, segmentEnd - from);
            from = segmentEnd;
        }
        benchmark::DoNotOptimize (out.data());
    }
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** CPU time per second of audio of the whole engine (48 kHz stereo, two sources
    pitching and stretching) and of the bare shifter library on the engine's own input,
    at the block size given. A shared machine's speed drifts, so the two take turns
    over SLIVVER_BENCH_SECONDS of audio each (20 by default) and the medians count. */
void BM_EngineAgainstBareShifter (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr int turns = 5;
    const double seconds = secondsOfAudio (20.0);
    const RecordedShifterInput recording (seconds / turns);
    std::vector<float> scratch;

    for (auto _ : state)
    {
        std::vector<double> engineCpu, bareCpu;
        for (int turn = 0; turn < turns; ++turn)
        {
            EngineSetUp engine (2, blockSize);
            const int blocks = (int) (recording.samples.size() / (size_t) blockSize);
            double start = threadCpuSeconds();
            for (int b = 0; b < blocks; ++b)
                engine.runBlock();
            engineCpu.push_back ((threadCpuSeconds() - start) / (blocks * blockPeriod (blockSize)));

            start = threadCpuSeconds();
            shiftRecording (recording, blockSize, scratch);
            bareCpu.push_back ((threadCpuSeconds() - start) / (recording.samples.size() / sampleRate));
        }
        const double engineMedian = percentile (engineCpu, 0.5), bareMedian = percentile (bareCpu, 0.5);
        state.counters["engine_cpu_per_audio_second"] = engineMedian;
        state.counters["bare_shifter_cpu_per_audio_second"] = bareMedian;
        state.counters["engine_over_bare"] = engineMedian / bareMedian;
    }
}
BENCHMARK (BM_EngineAgainstBareShifter)->Arg (64)->Arg (512)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    return slivver::bench::runBenchmarksWithJuce (argc, argv);
}
