/*
 * Chooses and sets up the slice the audio path plays from each chop on. startNewChop flushes the
 * pitch shifter up to the chop's sample, applies a pending reseed, then calls startRandomChop,
 * which may replay the last slice or draws a weighted source and slice, or startSequentialSource,
 * which plays the next source's start..stop region at pitch 1. Both read source fields under
 * sourcesLock and write the playback state that the render loop reads, plus atomics for display:
 * fractions, playing index, parameter slot. lastSlice keeps the latest random slice for repeats.
 */
#include "engine/SlivverAudioProcessor.h"

#include "engine/BufferSelection.h"
#include "engine/SliceScheduler.h"

#include <algorithm>
#include <array>

using namespace slivver;

namespace
{
std::int8_t colourCode (int colourIndex) noexcept
{
    // Wraps a colour index into 0..7: 11 gives 3; a negative index stays negative.
    return (std::int8_t) (colourIndex % 8);
}
} // namespace

void SlivverAudioProcessor::publishSliceFractions() noexcept
{
    // An empty or missing buffer publishes nothing, which also avoids dividing by a zero length.
    if (currentBuffer == nullptr || currentBuffer->getNumSamples() <= 0)
        return;
    const auto len = (double) currentBuffer->getNumSamples();
    sliceStartFraction.store ((float) (sliceStart / len));
    sliceEndFraction.store ((float) (sliceEnd / len));
    playheadFraction.store ((float) (readPosition / len));
}

void SlivverAudioProcessor::startNewChop (juce::AudioBuffer<float>& buffer, int sample, double chopBeats,
                                          bool randomMode, bool& sequentialGaveUp) noexcept
{
    // The samples rendered so far belong to the outgoing slice and its transposition.
    flushPitchShifter (buffer, sample);

    // The pending seed is applied once, at a chop boundary, so the random sequence from a seed
    // begins with a new slice.
    if (reseedPending.exchange (false))
        random.setSeed (pendingSeed.load());

    if (randomMode)
        startRandomChop (chopBeats);
    else if (!startSequentialSource())
        sequentialGaveUp = true;
}

void SlivverAudioProcessor::startRandomChop (double chopBeats) noexcept
{
    const double sampleRate = getSampleRate();
    // The tempo is at least 1 bpm, so a tempo of 0 cannot yield an infinite length.
    const double tempo = std::max (hostBpm.load(), 1.0);

    // Repeat check: the playing source's own settings decide, even if it could no
    // longer be chosen.
    if (sliceActive.load())
    {
        bool enabled = false;
        double repeat = 0.0;
        const int index = currentSourceIndex.load();
        {
            const juce::ScopedLock lock (sourcesLock);
            if (index >= 0 && index < (int) sources.size())
            {
                const auto& source = sources[(size_t) index];
                repeat = source.repeat;
                enabled = source.enabled;
                currentColour = colourCode (source.colourIndex);
            }
        }

        if (enabled && repeat > 0.0 && scheduler::drawRepeat (repeat, random))
        {
            currentBuffer = lastSlice.buffer;
            currentSourceSampleRate = lastSlice.sourceSampleRate;
            sliceStart = lastSlice.sliceStart;
            sliceEnd = lastSlice.sliceEnd;
            readIncrement = lastSlice.readIncrement;
            pitchRatio = lastSlice.pitchRatio;
            sliceGain = lastSlice.gain;
            sliceReversed.store (lastSlice.reversed);
            // A reversed slice restarts at its last sample: 1000..3000 starts at 2999, never below
            // sliceStart.
            readPosition = lastSlice.reversed ? std::max (sliceEnd - 1.0, sliceStart) : sliceStart;
            gateLength = gateRemaining = lastSlice.gateLength;
            playingSourceIndex.store (index);
            publishSliceFractions();
            return;
        }
    }

    // Source choice, under the lock: a few field copies and one buffer pointer.
    scheduler::SliceRequest request;
    std::shared_ptr<juce::AudioBuffer<float>> audio;
    int chosen = scheduler::noSource;
    int colourIndex = 0;
    {
        const juce::ScopedLock lock (sourcesLock);
        // sources and loadedSources may differ in length; only indices present in both are
        // considered.
        const int count = (int) std::min (sources.size(), loadedSources.size());

        // Weights beyond considered stay zero-initialised.
        std::array<scheduler::SourceWeight, maxSources> weights{};
        const int considered = std::min (count, maxSources);
        for (int i = 0; i < considered; ++i)
            weights[(size_t) i] = { sources[(size_t) i].enabled, loadedSources[(size_t) i].buffer != nullptr,
                                    sources[(size_t) i].probability };

        chosen = scheduler::chooseRandomModeSource (weights.data(), considered, random);
        // keepCurrent leaves every field as it is and sliceActive unchanged, so the current slice
        // plays on.
        if (chosen == scheduler::keepCurrent)
            return;

        if (chosen == scheduler::noSource)
        {
            // No playable source: with currentBuffer null, processBlock renders silence until a
            // later chop finds one.
            currentBuffer.reset();
            playingSourceIndex.store (-1);
            currentColour = -1;
            currentParameterSlot.store (-1);
            return;
        }

        const auto& source = sources[(size_t) chosen];
        const auto& loaded = loadedSources[(size_t) chosen];
        currentParameterSlot.store (source.parameterSlot);

        auto selected = selectSourceAudio (loaded, tempo);
        audio = std::move (selected.buffer);
        request.sourceBpm = selected.bpm;
        request.reverse = source.reverse;
        request.gate = source.gate;
        request.gainDb = source.gainDb;
        request.pitchRange = source.pitchRange;
        request.stretch = source.stretch;
        request.onsetPosition = source.onsetPosition;
        request.start = source.start;
        request.stop = source.stop;
        request.sourceRate = loaded.sampleRate;
        colourIndex = source.colourIndex;
    }

    if (audio == nullptr || audio->getNumSamples() < 2 || !(request.sourceRate > 0.0))
        return; // the previous slice goes on

    request.numSamples = audio->getNumSamples();
    request.hostRate = sampleRate;
    request.tempo = tempo;
    request.chopBeats = chopBeats;
    // setUpRandomSlice also draws from random, so the same seed and choices give the same slice.
    const auto setup = scheduler::setUpRandomSlice (request, random);

    currentBuffer = std::move (audio);
    currentSourceSampleRate = request.sourceRate;
    sliceStart = setup.sliceStart;
    sliceEnd = setup.sliceEnd;
    readPosition = setup.readPosition;
    readIncrement = setup.readIncrement;
    pitchRatio = setup.pitchRatio;
    gateLength = gateRemaining = setup.gateLength;
    sliceGain = setup.gain;
    sliceReversed.store (setup.reversed);

    playingSourceIndex.store (chosen);
    currentColour = colourCode (colourIndex);
    publishSliceFractions();

    // Marks the slice repeatable and stores all it needs to replay it without reading the source
    // again.
    sliceActive.store (true);
    currentSourceIndex.store (chosen);
    lastSlice.buffer = currentBuffer;
    lastSlice.sourceSampleRate = currentSourceSampleRate;
    lastSlice.sliceStart = sliceStart;
    lastSlice.sliceEnd = sliceEnd;
    lastSlice.readIncrement = readIncrement;
    lastSlice.gateLength = gateLength;
    lastSlice.gain = sliceGain;
    lastSlice.reversed = setup.reversed;
    lastSlice.pitchRatio = pitchRatio;
}

bool SlivverAudioProcessor::startSequentialSource() noexcept
{
    const double sampleRate = getSampleRate();
    const double tempo = std::max (hostBpm.load(), 1.0);

    // The whole choice, including selectSourceAudio, runs under sourcesLock.
    const juce::ScopedLock lock (sourcesLock);
    const int considered = (int) std::min ({ sources.size(), loadedSources.size(), (size_t) maxSources });

    std::array<scheduler::SourceWeight, maxSources> weights{};
    for (int i = 0; i < considered; ++i)
    {
        const auto& buffer = loadedSources[(size_t) i].buffer;
        // A buffer needs at least 2 samples to count as playable.
        weights[(size_t) i] = { sources[(size_t) i].enabled,
                                buffer != nullptr && buffer->getNumSamples() >= 2,
                                sources[(size_t) i].probability };
    }

    // The playing index is passed so the scheduler can pick the next source after it.
    const int chosen =
        scheduler::chooseSequentialSource (weights.data(), considered, playingSourceIndex.load(), random);

    std::shared_ptr<juce::AudioBuffer<float>> audio;
    if (chosen >= 0)
        audio = selectSourceAudio (loadedSources[(size_t) chosen], tempo).buffer;

    // A synced copy too short to play counts as no source, like a missing one.
    if (chosen < 0 || audio == nullptr || audio->getNumSamples() < 2 ||
        !(loadedSources[(size_t) chosen].sampleRate > 0.0))
    {
        currentBuffer.reset();
        playingSourceIndex.store (-1);
        currentColour = -1;
        currentParameterSlot.store (-1);
        return false;
    }

    const auto& source = sources[(size_t) chosen];
    const auto& loaded = loadedSources[(size_t) chosen];
    // The slice comes from the source's start and stop fractions of the selected buffer's length.
    const auto setup = scheduler::setUpSequentialSlice (source.start, source.stop, audio->getNumSamples(),
                                                        loaded.sampleRate, sampleRate, source.gainDb);

    currentBuffer = std::move (audio);
    currentSourceSampleRate = loaded.sampleRate;
    sliceStart = setup.sliceStart;
    sliceEnd = setup.sliceEnd;
    readPosition = setup.readPosition;
    readIncrement = setup.readIncrement;
    // A pitch ratio of 1 lets flushPitchShifter leave sequential playback untransposed.
    pitchRatio = 1.0;
    sliceGain = setup.gain;
    gateLength = gateRemaining = 0.0;
    sliceReversed.store (false);

    playingSourceIndex.store (chosen);
    currentColour = colourCode (source.colourIndex);
    currentParameterSlot.store (source.parameterSlot);
    publishSliceFractions();
    // Cleared so a later switch to random mode does not repeat a sequential slice.
    sliceActive.store (false);
    return true;
}
