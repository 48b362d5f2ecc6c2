#include "engine/PitchShifter.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace slivver
{
namespace
{
constexpr int maxChannels = 8;

// The stretcher is fed in chunks no longer than this, so its own buffers, sized
// by setMaxProcessSize, never have to grow on the audio thread.
constexpr int chunkSize = 512;

// Servo on the time ratio: the deficit error (samples) is turned into a ratio
// offset that would cancel it in 1 / servoGain seconds, limited to +-5 %.
constexpr double servoGain = 4.0;
constexpr double maxRatioOffset = 0.05;
constexpr double ratioChangeThreshold = 0.0005;
constexpr double deficitSmoothingSeconds = 0.1;
constexpr double servoDeadBand = 512.0;

// Transpose factors are limited to two octaves either way: all the engine asks for
// (a full octave of transposition on a half- or double-speed slice). The limit is
// also a guard. The stretcher works at the product of the factor and its time ratio,
// and below about 1/8 of that (0.17 at 22.05 and 32 kHz) its real-time look-ahead
// reads past the end of its analysis buffer: it then analyses whatever lies next in
// memory, which differs from run to run, and warns "MovingMedian: NaN encountered"
// on stderr when those bytes happen to be NaNs. A quarter times the servo's slowest
// ratio (0.95) keeps well clear of that at every sample rate.
constexpr double minFactor = 0.25;
constexpr double maxFactor = 4.0;
constexpr int warmUpSamples = 2 * chunkSize;
constexpr int warmUpSemitones = 24;
} // namespace

struct PitchShifter::Impl
{
    using Stretcher = RubberBand::RubberBandStretcher;

    std::unique_ptr<Stretcher> stretcher;
    double sampleRate = 44100.0;
    int numChannels = 0;

    // Latency split: what the stretcher keeps back, and the FIFO headroom on top.
    int heldBack = 0;
    int headroom = 0;

    // Output FIFO, one ring per channel.
    std::vector<std::vector<float>> fifo;
    int fifoCapacity = 0;
    int fifoRead = 0;
    int fifoLevel = 0;

    std::vector<std::vector<float>> scratch;
    std::vector<float> silence;

    // Counts of samples fed and retrieved since reset, and what is still to be
    // discarded at the start of the output.
    std::int64_t fed = 0;
    std::int64_t retrieved = 0;
    std::int64_t toDiscard = 0;
    std::int64_t underrunSamples = 0;
    std::int64_t nonFiniteSamples = 0;

    double smoothedDeficit = 0.0;
    double timeRatio = 1.0;
    double pitchScale = 1.0;

    void pushToFifo (const float* const* data, int count) noexcept
    {
        const int space = fifoCapacity - fifoLevel;
        count = std::min (count, space); // cannot happen with the servo running; drop rather than overwrite
        int write = (fifoRead + fifoLevel) % fifoCapacity;
        for (int done = 0; done < count;)
        {
            const int run = std::min (count - done, fifoCapacity - write);
            for (int ch = 0; ch < numChannels; ++ch)
                std::memcpy (fifo[(size_t) ch].data() + write, data[ch] + done,
                             sizeof (float) * (size_t) run);
            done += run;
            write = (write + run) % fifoCapacity;
        }
        fifoLevel += count;
    }

    void popFromFifo (float* const* output, int offset, int count) noexcept
    {
        const int available = std::min (count, fifoLevel);
        for (int done = 0; done < available;)
        {
            const int run = std::min (available - done, fifoCapacity - fifoRead);
            for (int ch = 0; ch < numChannels; ++ch)
                std::memcpy (output[ch] + offset + done, fifo[(size_t) ch].data() + fifoRead,
                             sizeof (float) * (size_t) run);
            done += run;
            fifoRead = (fifoRead + run) % fifoCapacity;
        }
        fifoLevel -= available;

        if (available < count)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                std::fill (output[ch] + offset + available, output[ch] + offset + count, 0.0f);
            underrunSamples += count - available;
        }
    }

    // Pitch changes in quick succession on very short calls (a few samples each) can
    // make the stretcher output NaNs. One would poison the output EQ's filters and
    // the host's mix, so such samples leave here as silence, and are counted.
    void silenceNonFinite (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (!std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++nonFiniteSamples;
            }
    }

    void drainStretcher() noexcept
    {
        std::array<float*, maxChannels> scratchPointers{};
        for (int ch = 0; ch < numChannels; ++ch)
            scratchPointers[(size_t) ch] = scratch[(size_t) ch].data();

        const int scratchSize = (int) scratch[0].size();
        for (int available = stretcher->available(); available > 0; available = stretcher->available())
        {
            const auto got = (int) stretcher->retrieve (scratchPointers.data(),
                                                        (size_t) std::min (available, scratchSize));
            if (got <= 0)
                break;

            const int discard = (int) std::min<std::int64_t> (toDiscard, got);
            toDiscard -= discard;
            retrieved += got - discard;

            std::array<const float*, maxChannels> kept{};
            for (int ch = 0; ch < numChannels; ++ch)
            {
                kept[(size_t) ch] = scratchPointers[(size_t) ch] + discard;
                silenceNonFinite (scratchPointers[(size_t) ch] + discard, got - discard);
            }
            pushToFifo (kept.data(), got - discard);
        }
    }

    void updateServo (int justFed) noexcept
    {
        // The deficit (input not yet answered) wobbles with the stretcher's hop;
        // smooth it before steering.
        const auto deficit = (double) (fed - retrieved);

        // Right after a reset the stretcher is still filling up; steer only once it
        // has settled, starting from where it stands.
        if (fed < 2 * (std::int64_t) heldBack)
        {
            smoothedDeficit = deficit;
            return;
        }

        const double alpha = justFed / (justFed + deficitSmoothingSeconds * sampleRate);
        smoothedDeficit += (deficit - smoothedDeficit) * alpha;

        // Inside the dead band the ratio is exactly 1, so an unchanged pitch is never
        // stretched; outside it the error beyond the band is steered away.
        const double error = smoothedDeficit - heldBack;
        const double excess = error > servoDeadBand    ? error - servoDeadBand
                              : error < -servoDeadBand ? error + servoDeadBand
                                                       : 0.0;
        const double wanted =
            1.0 + std::clamp (excess * servoGain / sampleRate, -maxRatioOffset, maxRatioOffset);
        if (std::abs (wanted - timeRatio) > ratioChangeThreshold || (wanted == 1.0 && timeRatio != 1.0))
        {
            timeRatio = wanted;
            stretcher->setTimeRatio (timeRatio);
        }
    }
};

PitchShifter::PitchShifter()
    : impl (std::make_unique<Impl>())
{
}
PitchShifter::~PitchShifter() = default;

void PitchShifter::prepare (double sampleRate, int numChannels, int maxSamplesPerCall)
{
    using Stretcher = Impl::Stretcher;
    (void) maxSamplesPerCall; // process() feeds the stretcher in fixed chunks whatever the call length

    auto& s = *impl;
    s.sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    s.numChannels = std::clamp (numChannels, 1, maxChannels);

    const auto options =
        Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionThreadingNever;
    s.stretcher =
        std::make_unique<Stretcher> ((size_t) std::lround (s.sampleRate), (size_t) s.numChannels, options);
    s.stretcher->setMaxProcessSize (chunkSize);

    // What the stretcher asks for before it first answers is the part of the delay
    // it owns; as much again covers the unevenness of its output and the
    // servo's excursions after pitch changes.
    s.heldBack = (int) s.stretcher->getSamplesRequired();
    s.headroom = s.heldBack;

    s.fifoCapacity = 2 * (s.heldBack + s.headroom) + 4 * chunkSize + 16384;
    s.fifo.assign ((size_t) s.numChannels, std::vector<float> ((size_t) s.fifoCapacity, 0.0f));
    s.scratch.assign ((size_t) s.numChannels, std::vector<float> (8192, 0.0f));
    s.silence.assign ((size_t) chunkSize, 0.0f);

    // The stretcher's resampler builds a filter table for every new ratio and grows
    // its buffers when a table needs more room than any before. Walk it through every
    // factor the engine uses (whole semitones over four octaves, which reach the
    // limits) and the servo's extremes at the limits, so it never has to grow on the
    // audio thread; reset() keeps the grown buffers.
    std::array<const float*, maxChannels> zeros{};
    for (int ch = 0; ch < s.numChannels; ++ch)
        zeros[(size_t) ch] = s.silence.data();
    auto warmUp = [&] (double pitch, double time)
    {
        s.stretcher->setPitchScale (pitch);
        s.stretcher->setTimeRatio (time);
        for (int fed = 0; fed < warmUpSamples; fed += chunkSize)
        {
            s.stretcher->process (zeros.data(), (size_t) chunkSize, false);
            s.drainStretcher();
            s.fifoLevel = 0;
        }
    };
    for (int semitones = -warmUpSemitones; semitones <= warmUpSemitones; ++semitones)
        warmUp (std::pow (2.0, semitones / 12.0), 1.0);
    for (const double pitch : { minFactor, maxFactor })
        for (const double time : { 1.0 - maxRatioOffset, 1.0 + maxRatioOffset })
            warmUp (pitch, time);

    reset();
}

bool PitchShifter::isPrepared() const noexcept
{
    return impl->stretcher != nullptr;
}

void PitchShifter::reset() noexcept
{
    auto& s = *impl;
    if (s.stretcher == nullptr)
        return;

    // Ratios first: the stretcher's reset() keeps some state derived from them.
    s.pitchScale = 1.0;
    s.timeRatio = 1.0;
    s.stretcher->setPitchScale (1.0);
    s.stretcher->setTimeRatio (1.0);
    s.stretcher->reset();

    // Prime with the preferred amount of silence and drop the matching start delay,
    // so the stretcher's output lines up with its input from the first sample.
    std::array<const float*, maxChannels> zeros{};
    for (int ch = 0; ch < s.numChannels; ++ch)
        zeros[(size_t) ch] = s.silence.data();

    for (auto pad = (int) s.stretcher->getPreferredStartPad(); pad > 0; pad -= chunkSize)
        s.stretcher->process (zeros.data(), (size_t) std::min (pad, chunkSize), false);

    s.fed = 0;
    s.retrieved = 0;
    s.toDiscard = (std::int64_t) s.stretcher->getStartDelay();
    s.underrunSamples = 0;
    s.nonFiniteSamples = 0;
    s.smoothedDeficit = s.heldBack;

    // The FIFO starts with the whole latency's worth of silence.
    s.fifoRead = 0;
    s.fifoLevel = 0;
    for (auto& channel : s.fifo)
        std::fill (channel.begin(), channel.end(), 0.0f);
    s.fifoLevel = s.heldBack + s.headroom;

    s.drainStretcher();
}

void PitchShifter::setTransposeFactor (double factor) noexcept
{
    auto& s = *impl;
    if (s.stretcher == nullptr || !std::isfinite (factor))
        return;

    factor = std::clamp (factor, minFactor, maxFactor);
    if (factor != s.pitchScale)
    {
        s.pitchScale = factor;
        s.stretcher->setPitchScale (factor);
    }
}

void PitchShifter::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    auto& s = *impl;
    if (numSamples <= 0)
        return;

    if (s.stretcher == nullptr)
        return;

    std::array<const float*, maxChannels> chunkInput{};
    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int count = std::min (chunkSize, numSamples - offset);
        for (int ch = 0; ch < s.numChannels; ++ch)
            chunkInput[(size_t) ch] = input[ch] + offset;

        s.stretcher->process (chunkInput.data(), (size_t) count, false);
        s.fed += count;
        s.drainStretcher();
        s.popFromFifo (output, offset, count);
        s.updateServo (count);
    }
}

int PitchShifter::getInputLatency() const noexcept
{
    return impl->heldBack;
}
int PitchShifter::getOutputLatency() const noexcept
{
    return impl->headroom;
}
std::int64_t PitchShifter::getUnderrunSamples() const noexcept
{
    return impl->underrunSamples;
}
std::int64_t PitchShifter::getNonFiniteSamples() const noexcept
{
    return impl->nonFiniteSamples;
}

} // namespace slivver
