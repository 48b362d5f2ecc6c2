#pragma once

#include <juce_core/juce_core.h>

namespace slivver
{
/** The slice scheduler's decisions as plain functions: which source plays next and
    how its slice is laid out. The processor gathers the inputs under sourcesLock,
    calls these, and applies the results to its audio-thread state. Every random
    draw is made from the one generator passed in, in a fixed order, so a seed
    always reproduces the same pattern.
*/
namespace scheduler
{
/** What the choice needs to know about one source. */
struct SourceWeight
{
    bool enabled = false;
    bool hasAudio = false; ///< random mode: buffer set; sequential mode: buffer with >= 2 samples
    double probability = 0.0;
};

/** Results of a choice besides a source index. */
constexpr int noSource = -1;    ///< nothing can play: fall silent
constexpr int keepCurrent = -2; ///< the choice found nothing: let the current slice go on

/** Weighted random choice among enabled sources with audio, weights max(probability, 0).
    Draws one nextDouble() unless the total weight is 0. */
int chooseRandomModeSource (const SourceWeight* sources, int count, juce::Random& random) noexcept;

/** Weighted choice for sequential mode among enabled sources with audio and a
    positive probability, avoiding playingIndex while another candidate exists.
    Draws one nextDouble() unless the total weight is 0 (then noSource). */
int chooseSequentialSource (const SourceWeight* sources, int count, int playingIndex,
                            juce::Random& random) noexcept;

/** Repeat draw: one nextDouble(); true when the previous slice plays again.
    Call only when the playing source is enabled and repeat (percent) > 0. */
bool drawRepeat (double repeatPercent, juce::Random& random) noexcept;

/** Everything the random-mode set-up reads, in source and output units. */
struct SliceRequest
{
    double reverse = 0.0; ///< percent
    double gate = 100.0;  ///< percent of the chop length
    double gainDb = 0.0;
    double pitchRange = 0.0;                             ///< semitones either way
    double stretch = 0.0;                                ///< percent
    double onsetPosition = 0.0, start = 0.0, stop = 1.0; ///< fractions of the audio's length
    int numSamples = 0;                                  ///< length of the taken audio, >= 2
    double sourceRate = 44100.0;                         ///< Hz
    double sourceBpm = 0.0;                              ///< tempo of the taken audio; <= 0: unknown
    double hostRate = 44100.0;                           ///< Hz
    double tempo = 120.0;                                ///< max(host tempo, 1), BPM
    double chopBeats = 1.0;
};

/** A slice ready for the renderer. Positions in source samples, lengths in output samples. */
struct SliceSetup
{
    double sliceStart = 0.0, sliceEnd = 0.0;
    double readPosition = 0.0;
    double readIncrement = 1.0; ///< source samples per output sample, negative when reversed
    double pitchRatio = 1.0;    ///< transpose factor for the pitch shifter
    double gateLength = 0.0;
    float gain = 1.0f;
    bool reversed = false;
    int semitones = 0;  ///< the drawn transposition
    double speed = 1.0; ///< 0.5, 1 or 2
};

/** Output samples of one chop at a tempo (BPM). */
double chopLengthSamples (double hostRate, double tempo, double chopBeats) noexcept;

/** Linear gain of a source gain in dB (-100 dB or less is silence). */
float gainFromDecibels (double gainDb) noexcept;

/** The playable region [rs, re) in samples of audio numSamples long. */
void playableRegion (double start, double stop, int numSamples, double& rs, double& re) noexcept;

/** Random-mode slice set-up. Draws, in order: [transposition], stretch,
    [stretch direction], [grid position], reverse. */
SliceSetup setUpRandomSlice (const SliceRequest& request, juce::Random& random) noexcept;

/** Sequential mode plays the whole region forwards at natural speed. No draws. */
SliceSetup setUpSequentialSlice (double start, double stop, int numSamples, double sourceRate,
                                 double hostRate, double gainDb) noexcept;

} // namespace scheduler
} // namespace slivver
