#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace slivver
{
/** Reading and shaping of the playing slice, one output sample at a time.

    The slice cursor lives in the processor (its scheduler state); these functions
    read it, write the sample and advance it. All are real-time safe.
*/
namespace render
{
/** Catmull-Rom interpolation of x (len >= 1 samples) at a fractional position,
    clamped to the buffer; single precision like the rest of the output path. */
float catmullRom (const float* x, int len, double position) noexcept;

/** Random-mode declick: raised-cosine fades over min(0.3 * gateLength, 2 ms) (at
    least one sample) at the start and the end of the gate. Lengths in output samples. */
float declickEnvelope (double gateLength, double gateRemaining, double sampleRate) noexcept;

/** Sequential mode: linear fades over 5 ms of source audio (at most a quarter of
    the region) at both ends of [sliceStart, sliceEnd). Positions in source samples. */
float sequentialEnvelope (double readPosition, double sliceStart, double sliceEnd,
                          double sourceSampleRate) noexcept;

/** The slice cursor the renderer reads and advances. */
struct SliceCursor
{
    double& readPosition;
    double& gateRemaining;
    double readIncrement;
    double sliceStart, sliceEnd;
    double gateLength;
    double sourceSampleRate;
};

/** How the block is rendered. */
struct RenderContext
{
    double sampleRate = 44100.0; ///< output rate, Hz
    bool randomMode = true;
    bool declick = true; ///< random mode only
    float gain = 1.0f;   ///< velocity gain * slice gain
};

/** Renders output sample i from the slice, if it sounds there, by writing (not
    adding) every output channel; source channel min(ch, channels - 1) feeds output
    channel ch. Then advances the cursor by one sample. Returns whether it sounded.
    A source without channels or with fewer than two samples does nothing at all. */
bool renderSliceSample (const juce::AudioBuffer<float>& source, SliceCursor cursor,
                        const RenderContext& context, float* const* output, int numOutputChannels,
                        int i) noexcept;

} // namespace render
} // namespace slivver
