#pragma once

#include "engine/PitchShifter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace slivver
{
/** Runs a PitchShifter on a worker thread of its own, a fixed hand-over behind the
    audio thread, so that the shifter's bursts of work (a whole analysis hop, a new
    resampler table at a pitch change, a reset) never land in one host block.

    The audio thread hands over its rendered audio in segments, each with the
    transpose factor it is to be shifted by, and asks for resets, through lock-free
    single-producer single-consumer rings; the worker replays exactly those calls on
    the shifter, in the same order and with the same lengths, so its output is the
    shifter's own output for the same calls. The audio thread reads that output
    getHandOverSamples() later, which is added to the latency.

    The audio thread never waits and never allocates here. If the worker has not
    delivered a sample when it is due (a machine that cannot keep up), the sample is
    output as silence and counted in getShortfallSamples(); if the worker is so far
    behind that the rings are full, the audio thread stops handing over audio until
    there is room again (the worker then skips the same span and outputs silence for
    it), so positions stay aligned and the latency stays put.

    prepare(), release() and the destructor belong to the message thread (or the
    host's prepare call); push(), requestReset() and pull() to the one audio thread.
*/
class ShifterWorker
{
public:
    ShifterWorker();
    ~ShifterWorker();

    ShifterWorker (const ShifterWorker&) = delete;
    ShifterWorker& operator= (const ShifterWorker&) = delete;

    /** Takes over a prepared stereo shifter (which must outlive this object, or at
        least the next release()) and starts the worker thread. From now until
        release() only the worker touches the shifter. handOverSamples is the delay
        between push() and pull() (at least maxSamplesPerBlock). Allocates. */
    void prepare (PitchShifter& shifter, int maxSamplesPerBlock, int handOverSamples);

    /** Stops the worker thread (waiting for it to finish the segment it is on) and
        hands the shifter back. Safe to call more than once. */
    void release();

    bool isRunning() const noexcept;

    /** Resets the shifter before the next pushed segment (audio thread). */
    void requestReset() noexcept;

    /** Hands over numSamples of stereo input to be shifted by factor (audio thread). */
    void push (const float* const* input, int numSamples, double factor) noexcept;

    /** Hands over numSamples during which the engine is silent and its output chain
        idle: the worker outputs silence for them without touching the shifter, so
        the audio before them drains out on time (audio thread). */
    void pushSilence (int numSamples) noexcept;

    /** A stretch of a pulled block that carries pushed audio, not pushed silence. */
    struct AudibleRange
    {
        int start = 0;
        int length = 0;
    };
    static constexpr int maxAudibleRanges = 4;
    using AudibleRanges = std::array<AudibleRange, maxAudibleRanges>;

    /** Writes the next numSamples of shifted output: the audio pushed
        getHandOverSamples() earlier (audio thread). Never wakes the worker (see
        pollPeriodMs). Returns how
        many ranges of the block came from push() (not pushSilence() or the initial
        silence), in order, in `audible`; beyond maxAudibleRanges the last one is
        extended over the rest. */
    int pull (float* const* output, int numSamples, AudibleRanges& audible) noexcept;

    /** Waits until the worker has shifted everything pushed so far, at most
        timeoutMs milliseconds; true when it has. For offline callers that run
        faster than real time, and for tests; never for the real-time path. */
    bool waitUntilIdle (int timeoutMs) noexcept;

    int getHandOverSamples() const noexcept { return handOver; }

    /** How often the worker looks for work. The audio thread never wakes it: waking a
        thread is a system call, and on a busy (virtual) machine one stalled the caller
        for up to 2 ms now and then, longer than a small host block. Each look costs
        the worker a few tens of microseconds of CPU on such a machine, so it looks no
        more often than the hand-over's slack needs. */
    static constexpr int pollPeriodMs = 10;

    /** Output samples that were due before the worker delivered them. */
    std::int64_t getShortfallSamples() const noexcept;

    /** Input samples that could not be handed over because the worker was too far behind. */
    std::int64_t getDroppedSamples() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int handOver = 0;
};

} // namespace slivver
