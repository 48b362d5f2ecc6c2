#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The square on/off switch at the left of a source row, drawn in the source's colour.
    Clicking toggles it; the row binds the toggle to the source's "enabled" parameter. */
class SourceEnableButton : public juce::Button
{
public:
    SourceEnableButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    /** The source colour: the outline and the lit centre. */
    juce::Colour colour{ juce::Colours::white };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceEnableButton)
};
