/*
 * Produces one output sample of the playing slice at a time. catmullRom reads the source between
 * its samples, and one of two envelopes shapes the level: sequentialEnvelope in sequential mode,
 * declickEnvelope in random mode when declick is on. renderSliceSample puts these together. It
 * writes every output channel only where the slice sounds, then moves the cursor on. The cursor's
 * position and gate fields are references, so advancing them updates the caller's scheduler state
 * directly.
 */
#include "engine/SliceRenderer.h"

#include <algorithm>
#include <cmath>

namespace slivver::render
{
float catmullRom (const float* x, int len, double position) noexcept
{
    // Clamping first keeps every read inside the buffer. At either edge the missing neighbour
    // repeats the edge sample, so len 1 reads x[0] four times and returns it.
    const double p = std::clamp (position, 0.0, (double) (len - 1));
    const int i0 = std::clamp ((int) std::floor (p), 0, len - 1);
    const auto f = (float) (p - i0);

    const float xm1 = x[std::max (i0, 1) - 1];
    const float x0 = x[i0];
    const float x1 = x[std::min (i0 + 1, len - 1)];
    const float x2 = x[std::min (i0 + 2, len - 1)];

    return x0 + f * (0.5f * (x1 - xm1) + f * (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2 +
                                              f * (0.5f * (x2 - xm1) + 1.5f * (x0 - x1))));
}

namespace
{
double raisedCosine (double x) noexcept
{
    return x < 0.0 ? 0.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * std::min (x, 1.0));
}
} // namespace

float declickEnvelope (double gateLength, double gateRemaining, double sampleRate) noexcept
{
    // The fade is 30% of the gate, capped at 2 ms and never under one sample. Example: gate 1000
    // at 48000 Hz gives min(300, 96) = 96 samples.
    const double fadeLength = std::max (1.0, std::min (0.3 * gateLength, 0.002 * sampleRate));
    // The +1 makes the gate's first sample (gateRemaining == gateLength) already slightly open,
    // not exactly zero.
    const double a = (gateLength - gateRemaining + 1.0) / fadeLength;
    const double b = gateRemaining / fadeLength;
    return (float) (raisedCosine (a) * raisedCosine (b));
}

float sequentialEnvelope (double readPosition, double sliceStart, double sliceEnd,
                          double sourceSampleRate) noexcept
{
    // Example: at 44100 Hz the fade is 220.5 source samples, unless the slice is shorter than 882
    // samples. A fade of one sample or less means no envelope at all.
    const double fadeLength = std::min (0.005 * sourceSampleRate, 0.25 * (sliceEnd - sliceStart));
    if (fadeLength <= 1.0)
        return 1.0f;
    const double e =
        std::min ((readPosition - sliceStart) / fadeLength, (sliceEnd - readPosition) / fadeLength);
    return (float) std::clamp (e, 0.0, 1.0);
}

bool renderSliceSample (const juce::AudioBuffer<float>& source, SliceCursor cursor,
                        const RenderContext& context, float* const* output, int numOutputChannels,
                        int i) noexcept
{
    const int len = source.getNumSamples();
    const int sourceChannels = source.getNumChannels();
    if (sourceChannels < 1 || len < 2)
        return false;

    const double position = cursor.readPosition;
    // The read must lie inside both the slice region and the buffer, short of the last sample. In
    // random mode the gate must also still be open.
    const bool sounds = cursor.sliceStart <= position && position < cursor.sliceEnd && position >= 0.0 &&
                        position < len - 1 && (!context.randomMode || cursor.gateRemaining > 0.0);

    if (sounds)
    {
        float envelope = 1.0f;
        if (!context.randomMode)
            envelope =
                sequentialEnvelope (position, cursor.sliceStart, cursor.sliceEnd, cursor.sourceSampleRate);
        else if (context.declick && cursor.gateLength > 0.0)
            envelope = declickEnvelope (cursor.gateLength, cursor.gateRemaining, context.sampleRate);

        const float gain = context.gain * envelope;
        for (int ch = 0; ch < numOutputChannels; ++ch)
        {
            const float* x = source.getReadPointer (std::min (ch, sourceChannels - 1));
            output[ch][i] = catmullRom (x, len, position) * gain;
        }
    }

    // The cursor advances whether or not the sample sounded, so silent stretches still use up the
    // slice and the gate.
    cursor.readPosition += cursor.readIncrement;
    cursor.gateRemaining -= 1.0;
    return sounds;
}

} // namespace slivver::render
