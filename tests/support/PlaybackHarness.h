#pragma once

#include "engine/SlivverAudioProcessor.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

// Header-only, so the benchmarks can drive the processor the same way.
namespace slivver::test
{
/** A play head whose tempo, position and transport the test sets. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm = 120.0;
    std::optional<double> ppq;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        return info;
    }

    /** Moves the position on by one block, as a playing host would. */
    void advance (int numSamples, double sampleRate)
    {
        if (ppq && playing && bpm)
            *ppq += numSamples / sampleRate * *bpm / 60.0;
    }
};

/** Audio of one test source: channels of numSamples samples from a generator f(channel, index). */
template <typename Generator>
std::shared_ptr<juce::AudioBuffer<float>> makeAudio (int numChannels, int numSamples, Generator f)
{
    auto audio = std::make_shared<juce::AudioBuffer<float>> (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio->setSample (ch, i, f (ch, i));
    return audio;
}

/** A ramp that identifies the sample it came from: value = (index + 1) * 1e-5 (+ channel offset). */
inline std::shared_ptr<juce::AudioBuffer<float>> makeIndexRamp (int numSamples, int numChannels = 1)
{
    return makeAudio (numChannels, numSamples,
                      [] (int ch, int i) { return (float) ((i + 1) * 1.0e-5 + ch * 0.5); });
}

inline std::shared_ptr<juce::AudioBuffer<float>> makeSineAudio (double hz, double rate, int numSamples,
                                                                int numChannels = 1, float amplitude = 0.5f)
{
    return makeAudio (numChannels, numSamples,
                      [=] (int, int i) { return amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate); });
}

/** Puts a source straight into both lists under the lock, in the next free slot,
    and writes its settings into that slot's parameters as the loader does. */
inline int addSource (SlivverAudioProcessor& processor, std::shared_ptr<juce::AudioBuffer<float>> audio,
                      double sampleRate, double bpm, SlivverAudioProcessor::SourceData settings = {})
{
    SlivverAudioProcessor::SourceData record = settings;
    int index = 0;
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        index = (int) processor.sources.size();
        record.parameterSlot = index;
        record.colourIndex = settings.colourIndex != 0 ? settings.colourIndex : index;
        record.bpm = bpm;
        record.durationSeconds = audio != nullptr ? audio->getNumSamples() / sampleRate : 0.0;

        SlivverAudioProcessor::LoadedSource loaded;
        loaded.path = record.path;
        loaded.buffer = std::move (audio);
        loaded.sampleRate = sampleRate;
        loaded.bpm = bpm;
        processor.sources.push_back (record);
        processor.loadedSources.push_back (loaded);
    }
    processor.syncSourceParameters (record);
    processor.retriggerPending.store (true);
    return index;
}

/** Sets a global parameter by its real value, as a host would (the listener runs). */
inline void setParameter (juce::RangedAudioParameter* parameter, float value)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Drives a processor block by block and keeps everything it output. */
struct PlaybackRig
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 1;
    std::unique_ptr<SlivverAudioProcessor> processor = std::make_unique<SlivverAudioProcessor>();
    TestPlayHead playHead;
    std::vector<std::vector<float>> output;

    PlaybackRig (double rate = 48000.0, int block = 512, int channels = 1)
        : sampleRate (rate)
        , blockSize (block)
        , numChannels (channels)
        , output ((size_t) channels)
    {
        processor->setPlayHead (&playHead);
    }

    ~PlaybackRig() { processor->setPlayHead (nullptr); }

    void prepare() { processor->prepareToPlay (sampleRate, blockSize); }

    /** One block of numSamples (default: the block size) with the given MIDI. */
    void runBlock (const juce::MidiBuffer& midi = {}, int numSamples = -1)
    {
        const int n = numSamples < 0 ? blockSize : numSamples;
        juce::AudioBuffer<float> buffer (numChannels, n);
        juce::MidiBuffer events (midi);
        processor->processBlock (buffer, events);
        for (int ch = 0; ch < numChannels; ++ch)
            output[(size_t) ch].insert (output[(size_t) ch].end(), buffer.getReadPointer (ch),
                                        buffer.getReadPointer (ch) + n);
        playHead.advance (n, sampleRate);
    }

    void noteOn (int velocity = 127, int note = 60)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        runBlock (midi);
    }

    void noteOff (int note = 60)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        runBlock (midi);
    }

    void runSamples (int totalSamples)
    {
        for (int done = 0; done < totalSamples; done += blockSize)
            runBlock ({}, std::min (blockSize, totalSamples - done));
    }

    const std::vector<float>& channel (int ch = 0) const { return output[(size_t) ch]; }
    void clearOutput()
    {
        for (auto& ch : output)
            ch.clear();
    }
};

/** "1/8", the chop size most tests use. */
constexpr int chopEighth = 4;

/** Reads back the source position from a ramp source's output (gain 1, no envelope):
    makeIndexRamp stores (index + 1) * 1e-5, and Catmull-Rom is exact on a line.
    Silent samples decode as NaN. */
inline std::vector<double> decodePositions (const std::vector<float>& out)
{
    std::vector<double> positions (out.size());
    for (size_t i = 0; i < out.size(); ++i)
        positions[i] = out[i] != 0.0f ? std::abs (out[i]) / 1.0e-5 - 1.0 : std::nan ("");
    return positions;
}

/** Sounding samples that do not continue the previous sample's step (slice starts). */
inline std::vector<int> discontinuities (const std::vector<double>& positions, double increment)
{
    std::vector<int> starts;
    for (size_t i = 1; i < positions.size(); ++i)
        if (!std::isnan (positions[i]) &&
            (std::isnan (positions[i - 1]) || std::abs (positions[i] - positions[i - 1] - increment) > 0.1))
            starts.push_back ((int) i);
    return starts;
}

/** Source settings with the onset at the start, so the grid starts at sample 0. */
inline SlivverAudioProcessor::SourceData plainSource()
{
    SlivverAudioProcessor::SourceData settings;
    settings.onsetPosition = 0.0;
    return settings;
}

/** Source settings that keep the pitch shifter busy: a full octave of transposition,
    half the slices at half or double speed, a third of them repeated. */
inline SlivverAudioProcessor::SourceData busyShifterSource()
{
    SlivverAudioProcessor::SourceData settings;
    settings.pitchRange = 12.0;
    settings.stretch = 50.0;
    settings.repeat = 30.0;
    return settings;
}

/** Chop size and declick, set through their parameters. */
inline void configure (PlaybackRig& rig, int chopDivision, bool declick = false)
{
    setParameter (rig.processor->chopSizeParameter, (float) chopDivision);
    setParameter (rig.processor->declickParameter, declick ? 1.0f : 0.0f);
}

} // namespace slivver::test
