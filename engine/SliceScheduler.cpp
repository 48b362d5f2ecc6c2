/*
 * Makes the random choices that start each chop. It picks a source by weighted draw, in one of two
 * ways: random mode draws among all playable sources, while sequential mode leaves out the one
 * playing whenever another exists. It then fills a SliceSetup, either from the random-mode recipe
 * (transposition, stretch, grid-aligned start, direction, gate, gain) or from the plain sequential
 * one. setUpRandomSlice consumes its random draws in a fixed order.
 */
#include "engine/SliceScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace slivver::scheduler
{
namespace
{
double percentAsChance (double percent) noexcept
{
    // Maps a percent onto 0..1, treating negatives as 0 and anything above 100 as 1.
    return percent < 0.0 ? 0.0 : std::min (percent, 100.0) / 100.0;
}
} // namespace

int chooseRandomModeSource (const SourceWeight* sources, int count, juce::Random& random) noexcept
{
    // Only enabled sources with audio add weight, and a negative probability adds nothing.
    double total = 0.0;
    for (int i = 0; i < count; ++i)
        if (sources[i].enabled && sources[i].hasAudio)
            total += std::max (sources[i].probability, 0.0);

    if (count <= 0 || total <= 0.0)
        return noSource;

    // Roulette pick. Example: weights 1 and 3 give total 4, and r = 2.5 passes the first (r
    // becomes 1.5) and lands on index 1.
    double r = total * random.nextDouble();
    for (int i = 0; i < count; ++i)
    {
        const auto& source = sources[i];
        const double weight = std::max (source.probability, 0.0);
        if (!source.enabled || !source.hasAudio || weight <= 0.0)
            continue;
        if (weight >= r)
            return i;
        r -= weight;
    }

    // Rounding left r above the last weight: take the highest playable index.
    for (int i = count; --i >= 0;)
        if (sources[i].enabled && sources[i].probability > 0.0)
            return i;
    return keepCurrent;
}

int chooseSequentialSource (const SourceWeight* sources, int count, int playingIndex,
                            juce::Random& random) noexcept
{
    auto isCandidate = [&] (int i)
    { return sources[i].enabled && sources[i].hasAudio && sources[i].probability > 0.0; };

    // Becomes true when some candidate other than the playing one exists. In that case remains()
    // excludes the playing source, so a chop never repeats its source unless that source is the
    // only candidate.
    bool otherExists = false;
    for (int i = 0; i < count; ++i)
        otherExists = otherExists || (isCandidate (i) && i != playingIndex);

    auto remains = [&] (int i) { return isCandidate (i) && !(otherExists && i == playingIndex); };

    double total = 0.0;
    for (int i = 0; i < count; ++i)
        if (remains (i))
            total += sources[i].probability;

    if (count <= 0 || total <= 0.0)
        return noSource;

    // chosen follows the last remaining source passed. If rounding leaves r slightly positive
    // after the loop, that last source is taken.
    double r = total * random.nextDouble();
    int chosen = noSource;
    for (int i = 0; i < count; ++i)
    {
        if (!remains (i))
            continue;
        r -= sources[i].probability;
        chosen = i;
        if (r <= 0.0)
            break;
    }
    return chosen;
}

bool drawRepeat (double repeatPercent, juce::Random& random) noexcept
{
    const double r = random.nextDouble();
    // nextDouble lies in [0, 1), so 0% never repeats and 100% always does.
    return std::min (repeatPercent, 100.0) / 100.0 > r;
}

double chopLengthSamples (double hostRate, double tempo, double chopBeats) noexcept
{
    // Example: 48000 Hz, 120 BPM, half a beat gives 24000 samples per beat times 0.5, which is
    // 12000 samples.
    return 60.0 * hostRate / tempo * chopBeats;
}

float gainFromDecibels (double gainDb) noexcept
{
    // -100 dB and below is treated as silence. Example: -6 dB gives about 0.501.
    return gainDb > -100.0 ? (float) std::pow (10.0, gainDb / 20.0) : 0.0f;
}

void playableRegion (double start, double stop, int numSamples, double& rs, double& re) noexcept
{
    const auto len = (double) numSamples;
    // rs never passes len - 2, and re stays at least one sample past rs. Example: 1000 samples
    // with start 0.1 and stop 0.5 give rs 100 and re 500.
    rs = std::min (std::max (start * len, 0.0), len - 2.0);
    re = std::max (std::min (len - 1.0, stop * len), rs + 1.0);
}

SliceSetup setUpRandomSlice (const SliceRequest& request, juce::Random& random) noexcept
{
    SliceSetup setup;
    const auto len = (double) request.numSamples;

    // 1. Transposition: pitchRange rounds half away from zero; below 0.5 draws nothing.
    const auto range = (int) std::round (request.pitchRange);
    if (range > 0)
    {
        // At most an octave either way. Example: range 3 gives nextInt(7) - 3, so -3..3 semitones.
        const int n = std::min (range, 12);
        setup.semitones = random.nextInt (2 * n + 1) - n;
    }
    const double pitchFactor = std::pow (2.0, setup.semitones / 12.0);

    // 2. Stretch: the chance is always drawn, the direction only when it hits.
    const double stretchDraw = random.nextDouble();
    if (percentAsChance (request.stretch) > stretchDraw)
        setup.speed = random.nextBool() ? 0.5 : 2.0;

    // 3. The shifter undoes the speed's pitch change and adds the transposition.
    setup.pitchRatio = pitchFactor / setup.speed;
    setup.readIncrement = std::abs (setup.speed * request.sourceRate / request.hostRate);

    // 4. The source's own chop length, in its samples.
    const double sourceTempo = request.sourceBpm > 0.0 ? request.sourceBpm : request.tempo;
    // Falls back to the host tempo when the source has no BPM of its own. The result is at least
    // one sample, so the grid division below never divides by zero.
    const double sourceChop = std::max (1.0, request.sourceRate * 60.0 / sourceTempo * request.chopBeats);

    // 5., 6. Region and slice length.
    double rs = 0.0, re = 0.0;
    playableRegion (request.start, request.stop, request.numSamples, rs, re);
    const double chopLength = chopLengthSamples (request.hostRate, request.tempo, request.chopBeats);
    // The host chop converted to source samples at the read speed, then capped by the region.
    const double want = chopLength * setup.readIncrement;
    const double sliceLength = want < 1.0 ? 1.0 : std::min (re - rs, want);

    // 7. Start on a grid line of the source, anchored at its first onset.
    const double anchor = request.onsetPosition * len;
    // The grid indices k for which anchor + k * sourceChop starts inside [rs, re - sliceLength].
    // Example: anchor 150, chop 100, rs 100, re 500 and slice 200 give k 0..1, so starts 150 or
    // 250. With no k, the slice starts at rs.
    const double kMin = std::ceil ((rs - anchor) / sourceChop);
    const double kMax = std::floor ((std::max (re - sliceLength, rs) - anchor) / sourceChop);
    double ss = rs;
    if (kMax >= kMin)
    {
        // The span is small in practice; clamp so an absurd one cannot overflow nextInt.
        const auto span = (int) std::min (kMax - kMin + 1.0, (double) std::numeric_limits<int>::max());
        ss = anchor + (kMin + random.nextInt (span)) * sourceChop;
    }

    // 8. End.
    const double se = std::max (std::min (re, ss + sliceLength), ss + 1.0);

    // 9., 10. Direction and read position.
    const double reverseDraw = random.nextDouble();
    setup.reversed = percentAsChance (request.reverse) > reverseDraw;
    setup.sliceStart = ss;
    setup.sliceEnd = se;
    if (setup.reversed)
    {
        // A reversed slice starts at its last sample and reads backwards.
        setup.readPosition = std::max (se - 1.0, ss);
        setup.readIncrement = -setup.readIncrement;
    }
    else
    {
        setup.readPosition = ss;
    }

    // 11., 12. Gate and gain.
    setup.gateLength = chopLength * percentAsChance (request.gate);
    setup.gain = gainFromDecibels (request.gainDb);
    return setup;
}

SliceSetup setUpSequentialSlice (double start, double stop, int numSamples, double sourceRate,
                                 double hostRate, double gainDb) noexcept
{
    SliceSetup setup;
    // Sequential mode plays the whole region at the source-to-host rate ratio, with no
    // transposition or gate.
    playableRegion (start, stop, numSamples, setup.sliceStart, setup.sliceEnd);
    setup.readPosition = setup.sliceStart;
    setup.readIncrement = sourceRate / hostRate;
    setup.pitchRatio = 1.0;
    setup.gateLength = 0.0;
    setup.gain = gainFromDecibels (gainDb);
    return setup;
}

} // namespace slivver::scheduler
