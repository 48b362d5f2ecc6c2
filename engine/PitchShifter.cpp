#include "engine/PitchShifter.h"

// The library's FFT header uses std::memcpy without including <cstring>.
#include <cstring>

#include "signalsmith-stretch/signalsmith-stretch.h"

#include <algorithm>
#include <cmath>

namespace slivver
{
namespace
{
constexpr int maxChannels = 8;

// The engine asks for at most an octave of transposition on a half- or double-speed
// slice; the limit also keeps a wild value from reaching the library.
constexpr double minFactor = 0.25;
constexpr double maxFactor = 4.0;

// What the library counts as a silent call (the sum of squares over the call and its
// channels below this) and how many silent samples it waits before it stops
// analysing, in analysis blocks. Both mirror the library's own rule.
constexpr float silenceEnergy = 1.0e-15f;
constexpr int silentBlocksBeforeBypass = 2;

bool isSilentSample (const float* const* input, int numChannels, int index) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (input[ch][index] != 0.0f)
            return false;
    return true;
}
} // namespace

struct PitchShifter::Impl
{
    using Stretch = signalsmith::stretch::SignalsmithStretch<float>;

    std::unique_ptr<Stretch> stretch;
    int numChannels = 0;
    double factor = 1.0;

    // The library's count of silent samples, as the calls the adapter makes give it.
    std::int64_t silentRun = 0;
    std::int64_t silentRunLimit = 0;

    /** Energy of a call as the library adds it up (same order, same precision), so
        the adapter classifies every call exactly as the library will. */
    float callEnergy (const float* const* input, int start, int length) const noexcept
    {
        float total = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float s = input[ch][start + i];
                total += s * s;
            }
        return total;
    }
};

PitchShifter::PitchShifter()
    : impl (std::make_unique<Impl>())
{
}

PitchShifter::~PitchShifter() = default;

int PitchShifter::blockSamplesFor (double sampleRate) noexcept
{
    return std::max (256, (int) (0.06 * sampleRate));
}

int PitchShifter::intervalSamplesFor (double sampleRate) noexcept
{
    return std::max (64, (int) (0.015 * sampleRate));
}

void PitchShifter::prepare (double sampleRate, int numChannels, std::int64_t seed)
{
    auto& s = *impl;
    s.numChannels = std::clamp (numChannels, 1, maxChannels);
    s.stretch = std::make_unique<Impl::Stretch> ((long) seed);
    const int block = blockSamplesFor (sampleRate);
    s.stretch->configure (s.numChannels, block, intervalSamplesFor (sampleRate));
    s.silentRunLimit = (std::int64_t) silentBlocksBeforeBypass * s.stretch->blockSamples();
    s.factor = 1.0;
    s.stretch->setTransposeFactor (1.0f);
    s.silentRun = 0;
}

bool PitchShifter::isPrepared() const noexcept
{
    return impl->stretch != nullptr;
}

void PitchShifter::reset() noexcept
{
    auto& s = *impl;
    if (s.stretch == nullptr)
        return;
    s.stretch->reset();
    s.silentRun = 0;
}

void PitchShifter::setTransposeFactor (double factor) noexcept
{
    auto& s = *impl;
    if (s.stretch == nullptr || !std::isfinite (factor))
        return;
    s.factor = std::clamp (factor, minFactor, maxFactor);
    s.stretch->setTransposeFactor ((float) s.factor);
}

void PitchShifter::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    auto& s = *impl;
    if (s.stretch == nullptr || numSamples <= 0)
        return;

    const int channels = s.numChannels;
    int done = 0;
    while (done < numSamples)
    {
        // One call per stretch of exact silence or of sound: the library decides per
        // call whether it is silent, so a call mixing both would make that decision,
        // and with it the output, depend on where the host's blocks happen to end.
        const bool silentStart = isSilentSample (input, channels, done);
        int length = 1;
        while (done + length < numSamples && isSilentSample (input, channels, done + length) == silentStart)
            ++length;

        const bool silentCall = s.callEnergy (input, done, length) < silenceEnergy;
        // A silent stretch is cut where it reaches the library's limit, so that it stops
        // analysing at the same sample however the calls fall.
        if (silentCall && s.silentRun < s.silentRunLimit)
            length = (int) std::min<std::int64_t> (length, s.silentRunLimit - s.silentRun);

        const float* in[maxChannels];
        float* out[maxChannels];
        for (int ch = 0; ch < channels; ++ch)
        {
            in[ch] = input[ch] + done;
            out[ch] = output[ch] + done;
        }
        s.stretch->process (in, length, out, length);

        if (!silentCall)
            s.silentRun = 0;
        else if (s.silentRun < s.silentRunLimit)
            s.silentRun += length;
        done += length;
    }
}

int PitchShifter::getInputLatency() const noexcept
{
    return impl->stretch != nullptr ? impl->stretch->inputLatency() : 0;
}

int PitchShifter::getOutputLatency() const noexcept
{
    return impl->stretch != nullptr ? impl->stretch->outputLatency() : 0;
}

} // namespace slivver
