#pragma once

#include <cstdint>
#include <memory>

namespace slivver
{
/** Real-time pitch shifter with equal input and output lengths.

    A thin adapter over the Signalsmith Stretch library, offering only what the engine
    needs: configure for a sample rate with a seed, a transpose factor that may change
    between calls to process(), equal-length processing, reset, and a constant latency
    (input + output) that the processor reports to the host.

    The library's output for the same input does not depend on how the input is cut
    into calls, with one exception that the adapter removes: after two analysis blocks
    of silence the library stops analysing until sound returns, and both moments are
    found per call. The adapter therefore cuts every call where the input turns from
    exact silence to sound or back, and where a silent stretch reaches the library's
    limit, so the same input gives the same output at every host block size.

    All allocation happens in prepare(); process(), reset() and setTransposeFactor()
    are meant for the audio thread and are free of allocation and system calls.
*/
class PitchShifter
{
public:
    PitchShifter();
    ~PitchShifter();

    PitchShifter (const PitchShifter&) = delete;
    PitchShifter& operator= (const PitchShifter&) = delete;

    /** Analysis block (samples) for a sample rate (Hz): 60 ms, at least 256. */
    static int blockSamplesFor (double sampleRate) noexcept;

    /** Analysis interval (samples) for a sample rate (Hz): 15 ms, at least 64. */
    static int intervalSamplesFor (double sampleRate) noexcept;

    /** Builds the shifter for a sample rate (Hz) and a channel count (1..8); seed
        feeds the library's internal random generator, so the same seed gives the same
        output. Allocates; leaves the shifter reset with a transpose factor of 1. */
    void prepare (double sampleRate, int numChannels, std::int64_t seed);

    bool isPrepared() const noexcept;

    /** Clears all internal state; the output then restarts after the latency. */
    void reset() noexcept;

    /** Frequency multiplier applied from the next process() call on (1 = unchanged).
        Limited to 1/4..4, the widest the engine asks for; a factor that is not a
        finite number is ignored. */
    void setTransposeFactor (double factor) noexcept;

    /** Reads numSamples from each input channel and writes exactly numSamples to each
        output channel. Input and output must not alias. Any numSamples >= 0 works.
        Before prepare() nothing happens. */
    void process (const float* const* input, float* const* output, int numSamples) noexcept;

    /** Samples of delay between input and output: what the library holds back before
        its analysis (input) and after its synthesis (output). */
    int getInputLatency() const noexcept;
    int getOutputLatency() const noexcept;
    int getLatencySamples() const noexcept { return getInputLatency() + getOutputLatency(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace slivver
