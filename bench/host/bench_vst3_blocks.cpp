/*
 * Loads the built VST3 through JUCE's VST3 host, restores a two-loop demo state into it, and plays
 * it block by block at four block sizes with one note held. Each block's processing time is
 * divided by the block period and collected. The loop sleeps to absolute deadlines, so the plug-in
 * is called at the pace of a real audio callback. Percentiles, the maximum and the reported
 * latency become counters, and a run that produced no output is marked as an error.
 */
#include "BenchMain.h"
#include "BenchTiming.h"
#include "HostSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

// The built VST3, loaded as a host loads it, playing the two demo loops with an
// octave of random transposition and half of the slices at half or double speed
// (48 kHz stereo, 1/8 chops, 120 BPM, a note held). The host's audio callback is
// paced in real time; each block's time is reported as a fraction of its period,
// with the latency the plug-in reported at that block size.
namespace
{
using namespace slivver::host;
using namespace slivver::bench;

constexpr double sampleRate = 48000.0;

struct PlayHead : juce::AudioPlayHead
{
    // Beat position reported to the plug-in; the benchmark advances it after each block.
    double ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
};

// The plug-in's own state is built as XML and encoded with copyXmlToBinary, then wrapped as base64
// in the form JUCE's VST3 host stores state.
juce::MemoryBlock demoSetUp()
{
    juce::XmlElement root ("SlivverState");
    root.setAttribute ("version", 10);
    // chopDivision 4 is the last of the five chop sizes in the editor's chop size box, 1/8.
    root.setAttribute ("chopDivision", 4);
    root.setAttribute ("seed", 1337);
    const juce::File demo{ SLIVVER_DEMO_DIR };
    for (const auto& [name, bpm] :
         { std::pair{ "drums_120bpm.wav", 120.0 }, std::pair{ "bass_100bpm.wav", 100.0 } })
    {
        auto* source = root.createNewChildElement ("Source");
        source->setAttribute ("path", demo.getChildFile (name).getFullPathName());
        source->setAttribute ("bpm", bpm);
        source->setAttribute ("pitchRange", 12.0);
        source->setAttribute ("stretch", 50.0);
        source->setAttribute ("repeat", 30.0);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    // JUCE's VST3 host keeps the component state inside its own XML document.
    juce::XmlElement hostRoot ("VST3PluginState");
    hostRoot.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (hostRoot, hostState);
    return hostState;
}

void BM_Vst3BlockTimes (benchmark::State& state)
{
    maybeRunAsAudioThread();
    const int blockSize = (int) state.range (0);
    // Block period in seconds; for example, 256 samples give 5.333 ms.
    const double period = blockSize / sampleRate;

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = instantiate (format, vst3Bundle().getFullPathName(), error, sampleRate, blockSize);
    if (instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    const auto setUp = demoSetUp();
    instance->setStateInformation (setUp.getData(), (int) setUp.getSize());
    PlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (sampleRate, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200); // latency reaches the host

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer noteOn, none;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Number of whole blocks in secondsOfAudio(); any fractional remainder is dropped.
    const int blocks = (int) (secondsOfAudio() / period);
    std::vector<double> times;
    times.reserve ((size_t) blocks);

    using Clock = std::chrono::steady_clock;
    const auto periodDuration =
        std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (period));
    double energy = 0.0;
    for (auto _ : state)
    {
        // Deadlines start at now and advance by exactly one period per block, so a slow block
        // shortens the following sleep instead of pushing every later block back.
        auto deadline = Clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            const auto start = Clock::now();
            // Note-on in the first block only; later blocks get an empty MIDI buffer, so the note
            // stays held.
            instance->processBlock (buffer, b == 0 ? noteOn : none);
            // Fraction of the period used: 1.0 means the block took its entire period.
            times.push_back (std::chrono::duration<double> (Clock::now() - start).count() / period);
            // Output magnitude of the first channel, summed over all blocks and checked after the
            // run.
            energy += buffer.getMagnitude (0, 0, blockSize);
            // At 120 BPM two beats pass per second, so a 512-sample block (10.667 ms) moves ppq on
            // by about 0.0213.
            playHead.ppq += period * 2.0;
            deadline += periodDuration;
            std::this_thread::sleep_until (deadline);
        }
    }
    instance->releaseResources();
    instance->setPlayHead (nullptr);

    state.counters["p50"] = percentile (times, 0.5);
    state.counters["p99"] = percentile (times, 0.99);
    state.counters["p99.9"] = percentile (times, 0.999);
    state.counters["max"] = *std::max_element (times.begin(), times.end());
    state.counters["latency"] = instance->getLatencySamples();
    // The negated comparison also flags an energy of NaN.
    if (!(energy > 0.0))
        state.SkipWithError ("the plug-in played nothing");
}
BENCHMARK (BM_Vst3BlockTimes)
    ->Arg (64)
    ->Arg (128)
    ->Arg (256)
    ->Arg (512)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return slivver::bench::runBenchmarksWithJuce (argc, argv);
}
