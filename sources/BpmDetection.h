#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace slivver
{
/** Estimates the tempo of decoded audio from the periodicity of its onset-strength
    curve. Returns beats per minute, or 0 when there is no reliable estimate.
    Pure: reads the buffer and keeps no state. */
double detectBpmFromAudio (const juce::AudioBuffer<float>& buffer, double sampleRate);

/** The small numeric rules of the estimator, callable on their own. */
namespace bpmrules
{
/** Offset (-0.5..0.5) of the true peak from the middle of three correlations, by the
    vertex of the parabola through them; 0 when the curve is too flat to tell. */
double parabolaPeakOffset (double y0, double y1, double y2) noexcept;

/** Doubles a slow estimate that is likely half the real tempo: below 135, with twice
    the tempo still in range and the correlation at half the lag at least 0.72 of the
    peak's. Returns the tempo unchanged otherwise. */
double correctHalfTempo (double tempo, double halfLagCorrelation, double peakCorrelation) noexcept;

/** Rounds to one decimal, then snaps to the whole number when within 0.15 of it. */
double roundTempo (double tempo) noexcept;
} // namespace bpmrules

} // namespace slivver
