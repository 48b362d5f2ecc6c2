/*
 * Implements the app's own transport: the message thread sets the tempo and the play switch, the
 * audio device callback moves the quarter-note and sample positions on after each block, and
 * getPosition builds the play head's report from them. While an external transport is set and
 * reads a position, getPosition and getShown report its values instead. getPosition also records
 * in externalLeads whether the external one led, so the following advance leaves the app's own
 * position where it is. All shared state is held in atomics, so neither thread takes a lock.
 */
#include "standalone/StandaloneTransport.h"
#include "standalone/SilentCallbackOutput.h"

#include <cmath>

namespace slivver::standalone
{
void StandaloneTransport::setTempo (double bpm) noexcept
{
    // NaN and infinities are ignored and the previous tempo stays; finite values are clamped, so
    // 1000 becomes 400 and 5 becomes 20.
    if (std::isfinite (bpm))
        tempo.store (juce::jlimit (minTempo, maxTempo, bpm));
}

void StandaloneTransport::play() noexcept
{
    if (playing.load())
        return;

    // Stopped, the audio thread leaves the position alone, so it can be reset here
    // before the switch lets it move again.
    ppqPosition.store (0.0);
    samplePosition.store (0);
    playing.store (true);
}

void StandaloneTransport::stop() noexcept
{
    // Only the switch changes; both positions keep their last values until play() resets them.
    playing.store (false);
}

void StandaloneTransport::setExternalTransport (ExternalTransport* transportToFollow) noexcept
{
    external.store (transportToFollow);
}

StandaloneTransport::Shown StandaloneTransport::getShown() const noexcept
{
    if (auto* leader = external.load())
    {
        ExternalTransport::Position position;
        // An external transport that reports nothing falls through to the app's own values below.
        if (leader->readPosition (position))
            return { position.bpm, position.ppqPosition, position.playing,
                     true,         position.beatsPerBar, position.beatUnit };
    }
    // The app's own transport always reports a bar of beatsPerBar quarter notes and
    // followingExternal false.
    return { tempo.load(), ppqPosition.load(), playing.load(), false, beatsPerBar, 4 };
}

void StandaloneTransport::advance (int numSamples, double sampleRate) noexcept
{
    // The negated comparison also rejects a NaN rate, which a plain sampleRate <= 0.0 test would
    // let through.
    if (!playing.load() || externalLeads.load() || numSamples <= 0 || !(sampleRate > 0.0))
        return;

    // Quarter notes per block are samples * bpm / (60 * rate): 512 samples at 120 bpm and 48000 Hz
    // add 61440 / 2880000, about 0.0213. The separate load and store are not one atomic step; only
    // the audio thread writes here while playing.
    ppqPosition.store (ppqPosition.load() + numSamples * tempo.load() / (60.0 * sampleRate));
    samplePosition.store (samplePosition.load() + numSamples);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneTransport::getPosition() const
{
    if (auto* leader = external.load())
    {
        ExternalTransport::Position position;
        if (leader->readPosition (position))
        {
            // externalLeads is mutable so that this const play-head query can record which
            // transport led this block.
            externalLeads.store (true);
            PositionInfo info;
            info.setBpm (position.bpm);
            info.setTimeSignature (TimeSignature{ position.beatsPerBar, position.beatUnit });
            info.setIsPlaying (position.playing);
            info.setPpqPosition (position.ppqPosition);
            info.setPpqPositionOfLastBarStart (position.ppqOfLastBarStart);
            info.setBarCount (position.barCount);
            info.setTimeInSamples (position.timeInSamples);
            if (position.sampleRate > 0.0)
                info.setTimeInSeconds ((double) position.timeInSamples / position.sampleRate);
            return info;
        }
    }
    externalLeads.store (false);

    const double ppq = ppqPosition.load();
    const double rate = deviceSampleRate.load();
    const auto samples = samplePosition.load();

    PositionInfo info;
    info.setBpm (tempo.load());
    info.setTimeSignature (TimeSignature{ beatsPerBar, 4 });
    info.setIsPlaying (playing.load());
    info.setPpqPosition (ppq);
    // The bar start rounds down to a whole bar: ppq 9.5 with 4 beats per bar gives a bar start of
    // 8 and a bar count of 2, counting bars from 0.
    info.setPpqPositionOfLastBarStart (std::floor (ppq / beatsPerBar) * beatsPerBar);
    info.setBarCount ((juce::int64) std::floor (ppq / beatsPerBar));
    info.setTimeInSamples (samples);
    // Seconds use the rate from audioDeviceAboutToStart, 44100 until a device has started.
    info.setTimeInSeconds (rate > 0.0 ? (double) samples / rate : 0.0);
    return info;
}

void StandaloneTransport::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                            float* const* outputChannelData,
                                                            int numOutputChannels, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    // The output buffers are cleared first, so this callback never adds sound of its own.
    clearCallbackOutput (outputChannelData, numOutputChannels, numSamples);

    advance (numSamples, deviceSampleRate.load());
}

void StandaloneTransport::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // A null device or a zero rate keeps the previously stored rate.
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        deviceSampleRate.store (device->getCurrentSampleRate());
}

} // namespace slivver::standalone
