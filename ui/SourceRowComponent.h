#pragma once

#include "engine/SlivverAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One entry of the editor's source list. */
class SourceRowComponent : public juce::Component
{
public:
    explicit SourceRowComponent (SlivverAudioProcessor&);
    ~SourceRowComponent() override;

    void update (int index, const SlivverAudioProcessor::SourceData& data,
                 std::function<void (int)> removeCallback);
    virtual void refreshParameterDisplay();

    bool isExpanded() const noexcept { return expanded; }
    void setExpanded (bool shouldBeExpanded);

    std::function<void()> onExpandedChanged;

private:
    bool expanded = false;
};
