#pragma once

#include "export/FourBarRender.h"

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

class SlivverAudioProcessor;

/** The --seeds batch of the command-line renderer: one file per seed. */
namespace slivver::cli
{
/** Sets the seed as --seed does: through the parameter (so that the saved state and
    the listener see it) and exactly, because the parameter holds a float. */
void applySeed (SlivverAudioProcessor& processor, juce::int64 seed);

/** The file of one seed in a batch: "seed-" and the seed, padded with zeros to the
    width of the batch's largest seed so that the files sort in seed order. */
juce::File seedFileName (const juce::File& folder, juce::int64 seed, juce::int64 largestSeed);

/** "rendered 3 of 10 (seed 1339), 0:04 elapsed, about 0:09 left": the progress line
    after `done` of `total` files. */
juce::String batchProgressLine (int done, int total, juce::int64 seed, double elapsedSeconds);

/** Renders `settings` once per seed into `folder`, each file exactly what a single
    render of the live set-up with that seed writes. The live processor's seed is
    changed on the way and left at the last seed. Reports each file to `out`; with
    `showProgress`, a progress line that rewrites itself on `err` (a terminal).
    False, with a message on `err`, when the folder cannot be made or written or a
    render fails; the files written before that stay. */
bool renderSeedBatch (SlivverAudioProcessor& live, const std::vector<juce::int64>& seeds,
                      const juce::File& folder, const RenderSettings& settings, bool showProgress,
                      std::ostream& out, std::ostream& err);

} // namespace slivver::cli
