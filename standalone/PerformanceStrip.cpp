/*
 * The strip's controls, layout and display. A 15 Hz timer calls refreshTransportDisplay(), which
 * copies the transport's getShown() state into the play button, position label and tempo slider,
 * and switches between the app and external looks through showFollowing(). User input flows the
 * other way: the tempo slider sets and saves the app's tempo, while the play button and Space call
 * togglePlayback(). showingFollowing is the state both directions share: while it is set, slider
 * changes do not reach the app's transport.
 */
#include "standalone/PerformanceStrip.h"

#include "ui/Palette.h"
#include "ui/SlivverFonts.h"
#include "ui/SlivverLookAndFeel.h"

#include <cmath>

namespace slivver::standalone
{
namespace
{
// Width of the left column holding button, position and tempo; paint() draws the vertical divider
// at this x.
constexpr int controlsWidth = 196;
// Inset inside the left column; half of it separates the two rows.
constexpr int margin = 8;
} // namespace

PerformanceStrip::PerformanceStrip (juce::MidiKeyboardState& keyboardState,
                                    StandaloneTransport& transportToUse, juce::PropertySet* settingsToUse)
    : transport (transportToUse)
    , settings (settingsToUse)
    , keyboard (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    // Cleared again in the destructor.
    setLookAndFeel (&getGlobalLookAndFeel());
    setName ("Performance Strip");
    setOpaque (true);

    // Restored before the slider reads the tempo below, so the slider starts on the saved value;
    // the default applies when the key is absent.
    if (settings != nullptr)
        transport.setTempo (settings->getDoubleValue (tempoSettingsKey, StandaloneTransport::defaultTempo));

    playButton.setName ("Transport Play");
    playButton.setTooltip (
        "Start or stop the transport: while it plays, held notes follow its bar grid (Space)");
    playButton.onClick = [this] { togglePlayback(); };
    addAndMakeVisible (playButton);

    tempoSlider.setName ("Transport Tempo");
    tempoSlider.setTooltip ("Tempo of the transport in BPM: drag sideways, or click and type");
    tempoSlider.setSliderStyle (juce::Slider::LinearBar);
    // A click to start a drag must not jump the tempo to where the mouse is.
    tempoSlider.setSliderSnapsToMousePosition (false);
    // The 0.1 step matches the one decimal place shown.
    tempoSlider.setRange (StandaloneTransport::minTempo, StandaloneTransport::maxTempo, 0.1);
    tempoSlider.setTextValueSuffix (" BPM");
    tempoSlider.setNumDecimalPlacesToDisplay (1);
    tempoSlider.setColour (juce::Slider::trackColourId, Palette::accent.withAlpha (0.35f));
    tempoSlider.setColour (juce::Slider::textBoxTextColourId, Palette::textBright);
    tempoSlider.setColour (juce::Slider::textBoxOutlineColourId, Palette::textBoxOutline);
    tempoSlider.setColour (juce::Slider::backgroundColourId, Palette::textBoxFill);
    // No notification, so setting the first value does not write back into settings.
    tempoSlider.setValue (transport.getTempo(), juce::dontSendNotification);
    tempoSlider.onValueChange = [this]
    {
        // While following, the slider shows the external tempo; changes then neither set the app's
        // tempo nor get saved.
        if (showingFollowing)
            return;
        transport.setTempo (tempoSlider.getValue());
        if (settings != nullptr)
            settings->setValue (tempoSettingsKey, transport.getTempo());
    };
    addAndMakeVisible (tempoSlider);

    positionLabel.setName ("Transport Position");
    positionLabel.setJustificationType (juce::Justification::centred);
    positionLabel.setFont (makeSlivverFont (18.0f));
    positionLabel.setColour (juce::Label::textColourId, Palette::textBright);
    positionLabel.setTooltip ("Bar and beat of the transport");
    addAndMakeVisible (positionLabel);

    keyboard.setName ("Keyboard");
    // 36 to 95 is sixty keys, five octaves from C to B.
    keyboard.setAvailableRange (lowestKey, highestKey);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setVelocity (keyVelocity, false);
    // 60 / 12 = 5, so the computer keys start at note 60.
    keyboard.setKeyPressBaseOctave (computerKeysFirstNote / 12);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, Palette::accent);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
                        Palette::accent.withAlpha (0.3f));
    addAndMakeVisible (keyboard);

    // Shows the transport before the first timer tick; the timer then keeps the display in step.
    refreshTransportDisplay();
    startTimerHz (15);
}

PerformanceStrip::~PerformanceStrip()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void PerformanceStrip::paint (juce::Graphics& g)
{
    // A 1-pixel line across the top and one down at controlsWidth, between the controls and the
    // keyboard.
    g.fillAll (background);
    g.setColour (divider);
    g.fillRect (0, 0, getWidth(), 1);
    g.fillRect (controlsWidth, 1, 1, getHeight() - 1);
}

void PerformanceStrip::resized()
{
    // The top pixel is left for the divider line, and one pixel after the controls column for the
    // vertical one. At the preferred height of 84 the controls are 83 - 16 = 67 high, and the top
    // row is 33 - 4 = 29.
    auto area = getLocalBounds().withTrimmedTop (1);
    auto controls = area.removeFromLeft (controlsWidth).reduced (margin);
    area.removeFromLeft (1);

    auto topRow = controls.removeFromTop (controls.getHeight() / 2).withTrimmedBottom (margin / 2);
    playButton.setBounds (topRow.removeFromLeft (84));
    positionLabel.setBounds (topRow.withTrimmedLeft (margin));
    tempoSlider.setBounds (controls.withTrimmedTop (margin / 2));

    keyboard.setBounds (area);
    // Counts the white keys in range (35 for 36..95), so the key width fills the area exactly: at
    // 700 pixels each white key is 20 wide and no scrolling is needed.
    int whiteKeys = 0;
    for (int note = lowestKey; note <= highestKey; ++note)
        whiteKeys += juce::MidiMessage::isMidiNoteBlack (note) ? 0 : 1;
    keyboard.setKeyWidth ((float) area.getWidth() / (float) whiteKeys);
    keyboard.setLowestVisibleKey (lowestKey);
}

// Space toggles the transport; any other key goes to the keyboard component, which plays its
// mapped note and reports whether it used the key.
bool PerformanceStrip::handleUnusedKeyPress (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey)
    {
        togglePlayback();
        return true;
    }
    return keyboard.keyPressed (key);
}

// Key releases must reach the keyboard too, or notes held by computer keys would not stop.
bool PerformanceStrip::handleUnusedKeyStateChange (bool isKeyDown)
{
    return keyboard.keyStateChanged (isKeyDown);
}

// While following, asks the leader for the opposite of the rolling state shown, leaving the app's
// transport alone; nothing happens if no leader is set. Otherwise the app's transport is toggled.
// The display is refreshed at once rather than on the next timer tick.
void PerformanceStrip::togglePlayback()
{
    const auto shown = transport.getShown();
    if (shown.followingExternal)
    {
        if (auto* leader = transport.getExternalTransport())
            leader->requestRolling (!shown.playing);
    }
    else if (transport.isPlaying())
    {
        transport.stop();
    }
    else
    {
        transport.play();
    }
    refreshTransportDisplay();
}

// Example, 6/8 at ppq 6.5: quartersPerBeat is 0.5, so beats = 13, bar = 13/6 + 1 = 3 and beat =
// 13%6 + 1 = 2, giving "3.2". In 4/4, ppq 7.0 gives "2.4". The 1e-9 keeps 2.9999999999 counted as
// 3. Negative positions show "1.1", and counts below 1 are raised to 1.
juce::String PerformanceStrip::describePosition (double ppq, int beatsPerBar, int beatUnit)
{
    beatsPerBar = std::max (1, beatsPerBar);
    const double quartersPerBeat = 4.0 / std::max (1, beatUnit);
    const auto beats = (juce::int64) std::floor (std::max (0.0, ppq) / quartersPerBeat + 1.0e-9);
    const auto bar = beats / beatsPerBar + 1;
    const auto beat = beats % beatsPerBar + 1;
    return juce::String (bar) + "." + juce::String (beat);
}

void PerformanceStrip::timerCallback()
{
    refreshTransportDisplay();
}

void PerformanceStrip::refreshTransportDisplay()
{
    // Each value below is written only when it differs from what is already shown.
    const auto shown = transport.getShown();
    showFollowing (shown.followingExternal);

    const juce::String buttonText = shown.followingExternal ? "JACK" : (shown.playing ? "STOP" : "PLAY");
    if (playButton.getButtonText() != buttonText)
        playButton.setButtonText (buttonText);
    // The toggle lights only while following a rolling external transport; in the app's own mode
    // the text alone shows PLAY or STOP.
    const bool lit = shown.followingExternal && shown.playing;
    if (playButton.getToggleState() != lit)
        playButton.setToggleState (lit, juce::dontSendNotification);

    const auto position = describePosition (shown.ppqPosition, shown.beatsPerBar, shown.beatUnit);
    if (positionLabel.getText() != position)
        positionLabel.setText (position, juce::dontSendNotification);

    // Not updated while the mouse holds the slider, so a drag in progress is not overwritten.
    if (!tempoSlider.isMouseButtonDown() && std::abs (tempoSlider.getValue() - shown.tempo) > 1.0e-9)
        tempoSlider.setValue (shown.tempo, juce::dontSendNotification);
}

// Acts only on a change of mode. Following, the slider takes no mouse clicks and changes colour
// and tooltip. Leaving it, removeColour returns the button to its look-and-feel colours.
void PerformanceStrip::showFollowing (bool following)
{
    if (following == showingFollowing)
        return;
    showingFollowing = following;

    // Following, the tempo is the other program's: shown, not dragged or typed.
    tempoSlider.setInterceptsMouseClicks (!following, !following);
    tempoSlider.setColour (juce::Slider::trackColourId,
                           (following ? followingColour : Palette::accent).withAlpha (0.35f));
    tempoSlider.setTooltip (following ? "Tempo of the JACK transport, set by its timebase master"
                                      : "Tempo of the transport in BPM: drag sideways, or click and type");
    playButton.setTooltip (following
                               ? "JACK transport leads: start or stop it for every JACK program (Space)"
                               : "Start or stop the transport: while it plays, held notes follow its bar "
                                 "grid (Space)");
    // "JACK" in the following colour while that transport rolls, muted while it waits.
    if (following)
    {
        playButton.setColour (juce::TextButton::textColourOnId, followingColour);
        playButton.setColour (juce::TextButton::textColourOffId, Palette::textMuted);
        positionLabel.setColour (juce::Label::textColourId, followingColour);
    }
    else
    {
        playButton.removeColour (juce::TextButton::textColourOnId);
        playButton.removeColour (juce::TextButton::textColourOffId);
        positionLabel.setColour (juce::Label::textColourId, Palette::textBright);
    }
    repaint();
}

} // namespace slivver::standalone
