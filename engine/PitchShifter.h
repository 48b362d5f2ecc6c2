#pragma once

#include <cstdint>
#include <memory>

namespace slivver
{
/** Real-time pitch shifter with equal input and output lengths.

    A small adapter over Rubber Band's real-time R3 engine, offering only what the
    engine needs: configure for a sample rate, a transpose factor that may change
    between calls to process(), equal-length processing, reset, and a constant
    latency (input + output) that the processor reports to the host.

    The stretcher hands out its output in chunks, so the adapter keeps a FIFO that
    starts with a fixed amount of silence: each process() call pushes its input into
    the stretcher, appends whatever came out to the FIFO and pops exactly as many
    samples as it was given. The stretcher drops a few samples at most pitch
    changes; a slow servo on its time ratio (within +-5 %) earns them back, so the
    FIFO level, and with it the latency, stays put over a phrase.

    All allocation happens in prepare(); process(), reset() and
    setTransposeFactor() are meant for the audio thread.
*/
class PitchShifter
{
public:
    PitchShifter();
    ~PitchShifter();

    PitchShifter (const PitchShifter&) = delete;
    PitchShifter& operator= (const PitchShifter&) = delete;

    /** Builds the shifter for a sample rate (Hz), a channel count (1..8) and the
        largest number of samples a single process() call will usually be given.
        Allocates; leaves the shifter reset. */
    void prepare (double sampleRate, int numChannels, int maxSamplesPerCall);

    bool isPrepared() const noexcept;

    /** Clears all internal state; the output then restarts after the latency.
        Primes the stretcher with silence, so it costs a few milliseconds of CPU. */
    void reset() noexcept;

    /** Frequency multiplier applied from the next process() call on (1 = unchanged),
        limited to 1/4..4. */
    void setTransposeFactor (double factor) noexcept;

    /** Reads numSamples from each input channel and writes exactly numSamples to each
        output channel. Input and output must not alias. Any numSamples >= 0 works;
        long calls are split internally. Before prepare() nothing happens. */
    void process (const float* const* input, float* const* output, int numSamples) noexcept;

    /** Samples of delay between input and output. The input part is what the
        stretcher holds back before it answers, the output part the FIFO's headroom
        for its uneven output; their sum is constant for a given sample rate. */
    int getInputLatency() const noexcept;
    int getOutputLatency() const noexcept;
    int getLatencySamples() const noexcept { return getInputLatency() + getOutputLatency(); }

    /** Output samples that had to be filled with silence because the stretcher fell
        behind (0 in normal operation), since the last reset(). */
    std::int64_t getUnderrunSamples() const noexcept;

    /** Samples (over all channels) the stretcher returned as NaN or infinity and that
        were output as silence instead, since the last reset(). */
    std::int64_t getNonFiniteSamples() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace slivver
