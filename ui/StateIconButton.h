#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small copy and paste buttons of an unfolded source row, drawn as glyphs. */
class StateIconButton : public juce::Button
{
public:
    enum class Kind
    {
        Copy = 0,
        Paste = 1
    };

    explicit StateIconButton (Kind kind);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    const Kind kind;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateIconButton)
};
