/*
 * Runs the --seeds batch. For each seed it sets the seed on the live processor, runs the pending
 * update, and renders the same settings through renderToFile into a zero-padded seed file,
 * stopping at the first failure. Progress goes to err as a single line that is erased and
 * rewritten after every file. Its time estimate comes from the average time per file so far.
 */
#include "export/RenderCommandBatch.h"

#include "engine/SlivverAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace slivver::cli
{
namespace
{
juce::String minutesAndSeconds (double seconds)
{
    // Rounds to whole seconds and clamps negatives to zero, so 125.4 gives "2:05".
    const auto whole = (juce::int64) std::llround (std::max (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

/** Can a file be created in `folder`? Asked by creating one, because permission
    bits alone miss read-only mounts and ownership rules. */
bool canWriteInto (const juce::File& folder)
{
    // A fresh, unused name is chosen so that no existing file is touched, and the probe is deleted
    // right away.
    const auto probe = folder.getNonexistentChildFile (".slivver-write-test", ".tmp", false);
    if (!probe.create())
        return false;
    probe.deleteFile();
    return true;
}
} // namespace

void applySeed (SlivverAudioProcessor& processor, juce::int64 seed)
{
    auto& parameter = *processor.seedParameter;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) seed));
    parameter.endChangeGesture();

    processor.seed.store (seed);
    processor.pendingSeed.store (seed);
}

juce::File seedFileName (const juce::File& folder, juce::int64 seed, juce::int64 largestSeed)
{
    // The padding width comes from the largest seed: when the largest is 1000, seed 7 becomes
    // "seed-0007.wav".
    const int width = juce::String (largestSeed).length();
    return folder.getChildFile ("seed-" + juce::String (seed).paddedLeft ('0', width) + ".wav");
}

juce::String batchProgressLine (int done, int total, juce::int64 seed, double elapsedSeconds)
{
    // The remaining time extrapolates the mean time per file. With 5 of 20 done in 30 s, each file
    // takes 6 s and 15 are left, giving "1:30". With nothing done yet, the estimate is 0.
    const double left = done > 0 ? elapsedSeconds / done * (total - done) : 0.0;
    return "rendered " + juce::String (done) + " of " + juce::String (total) + " (seed " +
           juce::String (seed) + "), " + minutesAndSeconds (elapsedSeconds) + " elapsed, about " +
           minutesAndSeconds (left) + " left";
}

bool renderSeedBatch (SlivverAudioProcessor& live, const std::vector<juce::int64>& seeds,
                      const juce::File& folder, const RenderSettings& settings, bool showProgress,
                      std::ostream& out, std::ostream& err)
{
    if (!folder.createDirectory() || !folder.isDirectory() || !canWriteInto (folder))
    {
        err << "error: cannot write into the folder " << folder.getFullPathName() << "\n";
        return false;
    }

    // seeds must not be empty here; the caller only passes a parsed, non-empty list.
    const auto largestSeed = *std::max_element (seeds.begin(), seeds.end());
    const auto frames = renderLengthInFrames (settings.beats, settings.tempo, settings.sampleRate);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    int done = 0;

    for (const auto seedValue : seeds)
    {
        applySeed (live, seedValue);
        // Runs the pending update now, as applyGlobalOptions does, before renderToFile copies the
        // live set-up.
        live.handleUpdateNowIfNeeded();

        const auto file = seedFileName (folder, seedValue, largestSeed);
        if (!renderToFile (live, file, settings))
        {
            // Ends the unfinished progress line so the error message starts on a line of its own.
            if (showProgress)
                err << "\n";
            err << "error: cannot render seed " << seedValue << " into " << file.getFullPathName() << "\n";
            return false;
        }

        ++done;

        // Carriage return and erase-line: the progress line rewrites itself in place,
        // and is cleared first so that the file report does not run into it when
        // both streams show on the same terminal.
        if (showProgress)
            err << "\r\033[K" << std::flush;

        out << "wrote " << file.getFullPathName() << ": seed " << seedValue << ", " << frames << " frames\n"
            << std::flush;

        if (showProgress)
        {
            const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
            err << batchProgressLine (done, (int) seeds.size(), seedValue, elapsed) << std::flush;
        }
    }

    if (showProgress)
        err << "\n";

    out << "wrote " << done << (done == 1 ? " file" : " files") << " into " << folder.getFullPathName()
        << "\n";
    return true;
}

} // namespace slivver::cli
