// Cost of the output EQ: alone, and as a share of the whole processBlock.
//
// BM_ProcessBlock/1 and /0 run the same processor (48 kHz stereo, 512-sample
// blocks, two synthesized sources, one note held) with the EQ's eight bands
// active and dynamic, and with the EQ off; the EQ's share of a block is
// (time/1 - time/0) / time/1. BM_EqAlone/1 times OutputEq::process on its own
// with the same eight dynamic bands, BM_EqAlone/0 with them static.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "engine/OutputEq.h"
#include "engine/SlivverAudioProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Eight active bands, Bells and shelves spread over the spectrum; dynamic ones
    move by up to 6 dB. */
slivver::EqSettings eightBands (bool dynamic = true)
{
    using slivver::OutputEq;
    const int types[] = { OutputEq::lowShelf, OutputEq::bell, OutputEq::bell,      OutputEq::bell,
                          OutputEq::bell,     OutputEq::bell, OutputEq::highShelf, OutputEq::bell };
    const double frequencies[] = { 90, 250, 600, 1200, 2500, 5000, 8000, 12000 };
    slivver::EqSettings settings;
    for (int b = 0; b < OutputEq::numBands; ++b)
        settings.bands[(size_t) b] = {
            true, types[b], frequencies[b], b % 2 == 0 ? 2.0 : -2.0, 1.0, b % 2 == 0 ? 6.0 : -6.0
        };
    return settings;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
{
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.3f);
    return buffer;
}

/** A few seconds of a plucked, decaying chord: enough to be chopped and shifted. */
std::shared_ptr<juce::AudioBuffer<float>> makeSourceAudio (double baseHz, int seconds)
{
    auto audio = std::make_shared<juce::AudioBuffer<float>> (2, (int) sampleRate * seconds);
    for (int i = 0; i < audio->getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        const double beat = std::fmod (t, 0.5);
        double value = 0.0;
        for (int h = 1; h <= 3; ++h)
            value += std::sin (juce::MathConstants<double>::twoPi * baseHz * h * t) / h;
        const auto sample = (float) (0.3 * value * std::exp (-6.0 * beat));
        audio->setSample (0, i, sample);
        audio->setSample (1, i, sample * 0.9f);
    }
    return audio;
}

void addSource (SlivverAudioProcessor& processor, int slot, double baseHz)
{
    SlivverAudioProcessor::SourceData record;
    record.path = "/bench/source" + juce::String (slot) + ".wav";
    record.bpm = 120.0;
    record.colourIndex = slot;
    record.parameterSlot = slot;
    record.durationSeconds = 4.0;

    SlivverAudioProcessor::LoadedSource loaded;
    loaded.path = record.path;
    loaded.buffer = makeSourceAudio (baseHz, 4);
    loaded.sampleRate = sampleRate;
    loaded.bpm = 120.0;

    const juce::ScopedLock lock (processor.sourcesLock);
    processor.sources.push_back (record);
    processor.loadedSources.push_back (loaded);
    processor.retriggerPending = true;
}

void setParameter (juce::RangedAudioParameter* parameter, float realValue)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

void configureEq (SlivverAudioProcessor& processor, bool eqOn)
{
    using Band = SlivverAudioProcessor::EqBandControl;
    setParameter (processor.eqParameters[0], eqOn ? 1.0f : 0.0f);
    const auto settings = eightBands();
    for (int b = 0; b < slivver::OutputEq::numBands; ++b)
    {
        const auto& band = settings.bands[(size_t) b];
        auto set = [&] (Band control, double value)
        { setParameter (processor.eqParameters[10 + b * 6 + (int) control], (float) value); };
        set (Band::active, 1.0);
        set (Band::type, band.type);
        set (Band::frequency, band.frequencyHz);
        set (Band::gain, band.gainDb);
        set (Band::width, band.q);
        set (Band::range, band.dynamicRangeDb);
    }
}
} // namespace

static void BM_EqAlone (benchmark::State& state)
{
    slivver::OutputEq eq;
    eq.prepare (sampleRate);
    const auto settings = eightBands (state.range (0) != 0);
    const auto input = makeNoise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        // Fresh input each time, so repeated boosts cannot pile up.
        buffer.copyFrom (0, 0, input, 0, 0, blockSize);
        buffer.copyFrom (1, 0, input, 1, 0, blockSize);
        eq.process (buffer, blockSize, settings);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_EqAlone)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

static void BM_ProcessBlock (benchmark::State& state)
{
    const bool eqOn = state.range (0) != 0;
    SlivverAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    addSource (processor, 0, 110.0);
    addSource (processor, 1, 165.0);
    configureEq (processor, eqOn);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer noteOn, none;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    buffer.clear();
    processor.processBlock (buffer, noteOn);

    double outputEnergy = 0.0;
    for (auto _ : state)
    {
        buffer.clear();
        processor.processBlock (buffer, none);
        outputEnergy += buffer.getRMSLevel (0, 0, blockSize);
    }
    state.counters["meanRms"] = outputEnergy / (double) state.iterations();
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlock)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return slivver::bench::runBenchmarksWithJuce (argc, argv);
}
