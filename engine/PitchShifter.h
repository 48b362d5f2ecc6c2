#pragma once

#include <memory>

namespace slivver
{
/** Real-time pitch shifter with equal input and output lengths.

    A small adapter over Rubber Band's real-time engine, offering only what the
    engine needs: configure for a sample rate, a transpose factor that may change
    between calls to process(), equal-length processing, reset, and a constant
    latency (input + output) that the processor reports to the host.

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

    /** Builds the shifter for a sample rate (Hz), a channel count and the largest
        number of samples a single process() call will be given. Allocates. */
    void prepare (double sampleRate, int numChannels, int maxSamplesPerCall);

    bool isPrepared() const noexcept;

    /** Clears all internal state; the output then restarts after the latency. */
    void reset() noexcept;

    /** Frequency multiplier applied from the next process() call on (1 = unchanged). */
    void setTransposeFactor (double factor) noexcept;

    /** Reads numSamples from each input channel and writes exactly numSamples to each
        output channel. Input and output must not alias. Any numSamples >= 0 works;
        calls longer than the prepared maximum are split internally. */
    void process (const float* const* input, float* const* output, int numSamples) noexcept;

    /** Samples of delay between input and output, split as the engine reports them. */
    int getInputLatency() const noexcept;
    int getOutputLatency() const noexcept;
    int getLatencySamples() const noexcept { return getInputLatency() + getOutputLatency(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace slivver
