#pragma once

#include "standalone/StandaloneTransport.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace slivver::standalone
{
/** The strip the Standalone app shows under the plug-in's editor, so that the
    instrument can be played without MIDI hardware or a host: a play/stop switch and
    a tempo for the transport the processor follows, the position in bars and beats,
    and a keyboard that answers the mouse and the computer keys (A W S E D F T G Y H U
    J K O L P ;, C to E an octave up; Space plays and stops).

    While an external transport (JACK's) leads, the strip shows it in
    `followingColour`: the tempo bar shows its tempo and takes no drags, the play
    button reads "JACK" (in that colour while the transport rolls, muted while it
    waits) and starts and stops it, and the position is its own. When it stops
    leading, the strip shows the app's transport again.

    Its tempo persists in the app's own settings under `tempoSettingsKey`. */
class PerformanceStrip : public juce::Component, private juce::Timer
{
public:
    static constexpr int preferredHeight = 84;
    static constexpr const char* tempoSettingsKey = "standaloneTempo";
    static constexpr int lowestKey = 36;  // C two octaves under middle C
    static constexpr int highestKey = 95; // B two octaves over it
    static constexpr int computerKeysFirstNote = 60;
    static constexpr float keyVelocity = 100.0f / 127.0f;

    /** `settings` may be null (nothing persists then); it must outlive the strip. */
    PerformanceStrip (juce::MidiKeyboardState& keyboardState, StandaloneTransport& transport,
                      juce::PropertySet* settings);
    ~PerformanceStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Key events that no control of the window took: the note keys play, Space starts
        and stops the transport. True when used. */
    bool handleUnusedKeyPress (const juce::KeyPress& key);
    bool handleUnusedKeyStateChange (bool isKeyDown);

    void togglePlayback();

    juce::MidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::Slider& getTempoSlider() noexcept { return tempoSlider; }
    juce::String getPositionText() const { return positionLabel.getText(); }

    /** "3.2": bar and beat, both counted from 1, of a position in quarter notes, in
        bars of `beatsPerBar` beats of 1/`beatUnit` notes (4/4 by default). */
    static juce::String describePosition (double ppq, int beatsPerBar = StandaloneTransport::beatsPerBar,
                                          int beatUnit = 4);

    static inline const juce::Colour background{ 0xff10171d };
    static inline const juce::Colour divider{ 0xff2c3a46 };
    static inline const juce::Colour followingColour{ 0xffe1b373 };

private:
    void timerCallback() override;
    void refreshTransportDisplay();
    void showFollowing (bool following);

    StandaloneTransport& transport;
    juce::PropertySet* settings;

    juce::MidiKeyboardComponent keyboard;
    juce::TextButton playButton;
    juce::Slider tempoSlider;
    juce::Label positionLabel;
    bool showingFollowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceStrip)
};

} // namespace slivver::standalone
