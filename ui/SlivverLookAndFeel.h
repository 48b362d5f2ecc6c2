#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel: dark fields, rounded buttons whose fill and outline
    depend on what the button is (found by its text and component name), and a plain
    dark rotary knob. Every editor control uses it unless it sets its own. */
class SlivverLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Colours used only here.
    static inline const juce::Colour menuBackground{ 0xff19222b };
    static inline const juce::Colour menuText{ 0xffe6eef4 };
    static inline const juce::Colour buttonFill{ 0xff242f3a };
    static inline const juce::Colour addButtonFill{ 0xff246f84 };
    static inline const juce::Colour buttonOnFill{ 0xff295f6c };
    static inline const juce::Colour buttonOutline{ 0xff495968 };
    static inline const juce::Colour indicatorOff{ 0xff69818f };
    static inline const juce::Colour rowButtonShade{ 0xff19242f };
    static inline const juce::Colour crossMark{ 0xf0ffffff };
    static inline const juce::Colour fieldFill{ 0xff1f2a35 };
    static inline const juce::Colour fieldOutline{ 0xff455766 };
    static inline const juce::Colour comboArrow{ 0xffb7cfd9 };
    static inline const juce::Colour knobRim{ 0xff3a4d59 };

    SlivverLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** True for the buttons drawn as lit toggles (page buttons and global switches). */
    static bool isToggleStyleButton (const juce::Component&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlivverLookAndFeel)
};

/** The one look-and-feel shared by every editor in the process, created on first use. */
SlivverLookAndFeel& getGlobalLookAndFeel();
