#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>

// The instrument played the way a host plays it: a set-up restored from its state
// bytes, one note held from the first block, blocks of the host's lengths, the beat
// position the host reports for each block, and the output from the moment the
// note's sound comes out (the instrument's latency skipped).
namespace slivver::ardour
{
/** How a host runs the plug-in, counted in samples from the start of the block
    that carries the note. */
struct HostBlocks
{
    /** The length (1 to 1024) of the block that starts `elapsed` samples in. */
    std::function<int (juce::int64 elapsed)> length;
    /** The beat position (quarter notes) reported for that block; none when the
        host reports no beat position. */
    std::function<std::optional<double> (juce::int64 elapsed)> ppq;
};

/** `frames` frames of stereo output at `sampleRate`, the transport playing at
    `tempo`. Empty when the set-up cannot be restored. */
juce::AudioBuffer<float> renderAsHostPlays (const juce::MemoryBlock& state, double tempo, double sampleRate,
                                            const HostBlocks& host, int frames);
} // namespace slivver::ardour
