#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The mixer page's live output monitor: the last two seconds of output as columns
    coloured by the source that played them. Its members are written by the editor's
    timer. */
class MixerMonitorComponent : public juce::Component
{
public:
    MixerMonitorComponent();
    ~MixerMonitorComponent() override;

    void paint (juce::Graphics&) override;

    float peaks[256]{};
    std::uint8_t colourCodes[256]{};
    float recentPeak = 0.0f;
    int playingIndex = -1;
};
