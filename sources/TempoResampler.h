#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace slivver
{
/** Length of audio of `length` samples at `sourceBpm` once it runs at `targetBpm`:
    llround(length x sourceBpm / targetBpm), at least 1. Both tempi must be positive. */
int tempoResampledLength (int length, double sourceBpm, double targetBpm) noexcept;

/** Resamples `source` so that audio at `sourceBpm` runs at `targetBpm` (speed and pitch
    change together), by four-point Catmull-Rom interpolation in single precision.
    Near the ends the missing neighbours repeat the first or last sample, so nothing
    outside the source is read. `destination` must already have the source's channel
    count and the length from tempoResampledLength; it is overwritten completely. */
void resampleToTempo (const juce::AudioBuffer<float>& source, double sourceBpm, double targetBpm,
                      juce::AudioBuffer<float>& destination) noexcept;

} // namespace slivver
