#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace slivver::standalone
{
/** For audio callbacks that ride beside the player only to see the device's clock:
    the device manager adds every callback's output to the player's, so such a
    callback must leave its own output silent. */
inline void clearCallbackOutput (float* const* outputChannelData, int numOutputChannels,
                                 int numSamples) noexcept
{
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
}
} // namespace slivver::standalone
