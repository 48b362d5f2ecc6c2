#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>

namespace slivver
{
/** The audio a source plays at a given host tempo, and that audio's own tempo. */
struct SelectedAudio
{
    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    double bpm = 0.0;
};

/** A sync stays in force only while the host keeps the tempo it was made for. */
inline bool syncedAudioApplies (bool hasSyncedBuffer, double syncedBpm, double hostTempo) noexcept
{
    return hasSyncedBuffer && syncedBpm > 0.0 && std::abs (syncedBpm - hostTempo) < 0.01;
}

/** Picks the synced copy while the host tempo is within 0.01 BPM of its target,
    otherwise the decoded audio. Works on any record with the LoadedSource fields;
    copying the shared pointer does not allocate, so the audio thread may call it. */
template <typename LoadedSourceRecord>
SelectedAudio selectSourceAudio (const LoadedSourceRecord& source, double hostTempo) noexcept
{
    if (syncedAudioApplies (source.syncedBuffer != nullptr, source.syncedBpm, hostTempo))
        return { source.syncedBuffer, source.syncedBpm };
    return { source.buffer, source.bpm };
}

} // namespace slivver
