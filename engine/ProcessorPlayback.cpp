#include "engine/SlivverAudioProcessor.h"

#include "engine/SliceRenderer.h"
#include "engine/SliceScheduler.h"

#include <algorithm>
#include <cmath>

using namespace slivver;

namespace
{
// In chops: far below a sample at any chop size and rate, far above double rounding.
constexpr double gridTolerance = 1.0e-9;

float masterVolumeGain (float dB) noexcept
{
    return dB > -60.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}
} // namespace

void SlivverAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Hosts set the rate before calling us; a direct caller (the export, a test) may
    // not, and processBlock reads getSampleRate().
    if (getSampleRate() != sampleRate || getBlockSize() != samplesPerBlock)
        setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);

    // 1. Master volume starts at the parameter's gain, without a ramp.
    const double rateForSetUp = sampleRate > 0.0 ? sampleRate : 44100.0;
    masterGain.reset (rateForSetUp, 0.02);
    masterGain.setCurrentAndTargetValue (masterVolumeGain (masterVolumeParameter->get()));

    // 2., 3. A fresh pitch shifter, seeded with the seed in force, and its output
    // block. A mono output bypasses the shifter and is not delayed, so it reports no
    // latency: a host compensating a delay that is not there would play us early.
    const bool shifterInPath = getTotalNumOutputChannels() >= 2;
    const int maxBlock = std::max (1, samplesPerBlock);
    auto state = std::make_unique<QualityPitchState>();
    state->stretcher.prepare (rateForSetUp, 2, seed.load());
    state->stretcher.setTransposeFactor (1.0);
    state->outputBuffer.setSize (2, maxBlock);
    pitchState = std::move (state);

    // 4., 5. EQ, then the latency, which also sizes the analysis taps' colour delay.
    const int latency = shifterInPath ? pitchState->stretcher.getLatencySamples() : 0;
    outputEq.prepare (rateForSetUp);
    setLatencySamples (latency);
    analysisTaps.prepare (rateForSetUp, latency);

    // 6. The scheduler starts afresh.
    readPosition = 0.0;
    readIncrement = 1.0;
    pitchRatio = 1.0;
    sliceStart = sliceEnd = 0.0;
    gateLength = gateRemaining = 0.0;
    heldNoteCount = 0;
    notesHeld.store (false);
    playingSourceIndex.store (-1);
    currentParameterSlot.store (-1);
    sliceStartFraction.store (0.0f);
    sliceEndFraction.store (0.0f);
    playheadFraction.store (0.0f);
    sliceReversed.store (false);
    retriggerPending.store (true);
    lastGridIndex = noGridIndex;
    freeRunCountdown = 0.0;
    sliceActive.store (false);
    pendingSeed.store (seed.load());
    reseedPending.store (true);
    shifterFlushedUpTo = 0;

    // 7. An LV2 host learns a parameter's value only from a change, and JUCE's LV2
    // wrapper answers no request for the current values, so a host that starts with
    // us would show every control at 0. The wrapper prepares us once, from its
    // constructor, after it has started listening: tell it every value there.
    announceParameterValuesToLv2Host();
}

void SlivverAudioProcessor::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    // Raw bytes: building juce::MidiMessage objects could allocate for long events.
    // Sample positions are not used; every event acts on the whole block.
    for (const auto event : midi)
    {
        if (event.numBytes < 1)
            continue;
        const int status = event.data[0] & 0xf0;
        const int data1 = event.numBytes > 1 ? event.data[1] : 0;
        const int data2 = event.numBytes > 2 ? event.data[2] : 0;

        if (status == 0x90 && data2 > 0)
        {
            if (heldNoteCount++ == 0)
            {
                // A phrase starts: same seed, same pattern, from a clean shifter.
                if (pitchState != nullptr)
                    pitchState->stretcher.reset();
                pendingSeed.store (seed.load());
                reseedPending.store (true);
                sliceActive.store (false);
            }
            velocityGain = (float) data2 / 127.0f;
            retriggerPending.store (true);
            freeRunCountdown = 0.0;
            lastGridIndex = noGridIndex;
        }
        else if (status == 0x80 || status == 0x90)
        {
            heldNoteCount = std::max (heldNoteCount, 1) - 1;
        }
        else if (status == 0xb0 && (data1 == 123 || data1 == 120))
        {
            heldNoteCount = 0;
        }
    }
}

void SlivverAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Preamble.
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();
    std::fill_n (sampleColourMap.begin(), std::min (numSamples, (int) sampleColourMap.size()),
                 OutputAnalysisTaps::noColour);

    const double sampleRate = getSampleRate();
    if (!(sampleRate > 0.0))
        return;

    bool hasPpq = false, transportPlaying = false;
    double ppq = 0.0;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            // A tempo that is not a finite positive number would poison every length
            // derived from it; such a report is ignored.
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                hostBpm.store (*bpm);
            if (const auto reportedPpq = position->getPpqPosition();
                reportedPpq && std::isfinite (*reportedPpq))
            {
                hasPpq = true;
                ppq = *reportedPpq;
            }
            transportPlaying = position->getIsPlaying();
        }
    }
    const double hostTempo = hostBpm.load();
    const double blockTempo = hostTempo > 0.0 ? hostTempo : 120.0;

    handleMidi (midi);

    if (heldNoteCount == 0)
    {
        notesHeld.store (false);
        captureOutputWaveform (buffer);
        return;
    }

    notesHeld.store (true);
    if (const int slot = currentParameterSlot.load(); slot >= 0 && slot < maxSources)
        if (auto* gainParameter = sourceParameters[slot][(int) SourceControl::gain])
            sliceGain =
                scheduler::gainFromDecibels (gainParameter->convertFrom0to1 (gainParameter->getValue()));

    const double chopBeats = layout::chopBeatsForDivision (chopDivision.load());
    const double samplesPerBeat = 60.0 * sampleRate / blockTempo;
    const double samplesPerChop = samplesPerBeat * chopBeats;
    const bool gridMode = hasPpq && transportPlaying;
    const bool randomMode = playRandomParts.load();

    const bool shifting = pitchState != nullptr && numChannels >= 2;
    shifterFlushedUpTo = 0;

    render::RenderContext context;
    context.sampleRate = sampleRate;
    context.randomMode = randomMode;
    context.declick = declickParameter->get();

    float* const* output = buffer.getArrayOfWritePointers();
    bool sequentialGaveUp = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const bool retrig =
            retriggerPending.load (std::memory_order_relaxed) && retriggerPending.exchange (false);

        bool newChop = false;
        if (randomMode)
        {
            if (gridMode)
            {
                // A boundary that falls exactly on a sample is reached from the block's
                // start position plus an offset, and those sums round differently for
                // different block sizes; a hair of tolerance puts it on the same sample
                // whatever blocks the host sends.
                const auto g =
                    (juce::int64) std::floor ((i / samplesPerBeat + ppq) / chopBeats + gridTolerance);
                if (retrig || g != lastGridIndex)
                {
                    lastGridIndex = g;
                    newChop = true;
                }
            }
            else if (!retrig && freeRunCountdown > 0.0)
            {
                freeRunCountdown -= 1.0;
            }
            else
            {
                freeRunCountdown = samplesPerChop - 1.0;
                newChop = true;
            }
        }
        else
        {
            newChop = !sequentialGaveUp && (retrig || currentBuffer == nullptr || readPosition >= sliceEnd);
        }

        if (newChop)
            startNewChop (buffer, i, chopBeats, randomMode, sequentialGaveUp);

        if (currentBuffer != nullptr)
        {
            context.gain = velocityGain * sliceGain;
            render::SliceCursor cursor{ readPosition, gateRemaining, readIncrement,          sliceStart,
                                        sliceEnd,     gateLength,    currentSourceSampleRate };
            if (render::renderSliceSample (*currentBuffer, cursor, context, output, numChannels, i) &&
                i < (int) sampleColourMap.size())
                sampleColourMap[(size_t) i] = (std::uint8_t) currentColour;
        }
    }

    if (shifting)
        flushPitchShifter (buffer, numSamples);

    outputEq.process (buffer, numSamples, readEqSettings());
    applyMasterVolume (buffer, numSamples);
    captureOutputWaveform (buffer);

    if (currentBuffer != nullptr && currentBuffer->getNumSamples() > 0)
        playheadFraction.store (
            (float) juce::jlimit (0.0, 1.0, readPosition / currentBuffer->getNumSamples()));
}

void SlivverAudioProcessor::flushPitchShifter (juce::AudioBuffer<float>& buffer, int upToSample) noexcept
{
    if (pitchState == nullptr || buffer.getNumChannels() < 2)
        return;

    const int count = upToSample - shifterFlushedUpTo;
    if (count <= 0)
        return;

    auto& stretcher = pitchState->stretcher;
    stretcher.setTransposeFactor (pitchRatio);

    // The segment goes through the output block a block at most at a time and back
    // into place: a host block longer than announced needs no bigger buffer, and the
    // shifter's output does not depend on how its input is cut.
    auto& shifted = pitchState->outputBuffer;
    const int chunkLength = std::max (1, shifted.getNumSamples());
    for (int start = shifterFlushedUpTo; start < upToSample; start += chunkLength)
    {
        const int length = std::min (chunkLength, upToSample - start);
        const float* input[2] = { buffer.getReadPointer (0, start), buffer.getReadPointer (1, start) };
        float* output[2] = { shifted.getWritePointer (0), shifted.getWritePointer (1) };
        stretcher.process (input, output, length);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, start, shifted, ch, 0, length);
    }
    shifterFlushedUpTo = upToSample;
}

void SlivverAudioProcessor::applyMasterVolume (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const float target = masterVolumeGain (masterVolumeParameter->get());
    if (std::abs (target - masterGain.getTargetValue()) > 1.0e-6f)
        masterGain.setTargetValue (target);

    const float startGain = masterGain.getCurrentValue();
    const float endGain = masterGain.skip (numSamples);

    if (buffer.hasBeenCleared())
        return;

    if (startGain == endGain)
    {
        if (startGain != 1.0f)
            buffer.applyGain (0, numSamples, startGain);
    }
    else
    {
        buffer.applyGainRamp (0, numSamples, startGain, endGain);
    }
}
