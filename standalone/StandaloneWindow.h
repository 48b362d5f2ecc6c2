#pragma once

#include "standalone/JackMidiAndTransport.h"
#include "standalone/KeyboardMidiBridge.h"
#include "standalone/StandaloneContent.h"
#include "standalone/StandaloneTransport.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace slivver::standalone
{
/** The Standalone app's main window. It runs the plug-in through JUCE's own
    StandalonePluginHolder, so audio and MIDI devices and the plug-in's saved set-up
    live where JUCE's stock Standalone keeps them (the "filterState" value of the
    app's settings file), and it looks like the stock window: JUCE's title bar with
    the Options menu, the editor at the top-left of the content. Under the editor it
    adds the performance strip, whose keyboard feeds the player's MIDI input and
    whose transport is the processor's play head.

    With a JACK server running it plays on JACK (see addJackAudioDevices): then a
    MIDI input port of its own feeds the player too, and JACK transport leads the
    play head while a timebase master publishes one. */
class StandaloneWindow : public juce::DocumentWindow, private juce::ChangeListener
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    juce::StandalonePluginHolder& getPluginHolder() noexcept { return *pluginHolder; }
    StandaloneTransport& getTransport() noexcept { return transport; }

    void closeButtonPressed() override;
    void resized() override;

    /** Deletes and re-creates the plug-in with its default set-up, as the stock
        window's "Reset to default state" does. */
    void resetToDefaultState();

private:
    /** Checks window sizes with the editor's own limits, the title bar, the frame
        and the strip added, so that the window never takes a size the editor refuses. */
    struct EditorSizeConstrainer : public juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        StandaloneWindow* window = nullptr;
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** Opens the JACK MIDI and transport client while the audio device is JACK's. */
    void followAudioDevice();
    void updateContent();
    void attachToProcessor();
    void showOptionsMenu();
    void handleMenuResult (int result);
    juce::BorderSize<int> borderAroundEditor();

    // Declared before the holder: the processor and the audio callbacks use them
    // until the holder has gone.
    StandaloneTransport transport;
    juce::MidiKeyboardState keyboardState;

    juce::TextButton optionsButton{ "Options" };
    EditorSizeConstrainer constrainer;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<KeyboardMidiBridge> keyboardBridge;
    std::unique_ptr<JackMidiAndTransport> jackMidiAndTransport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

} // namespace slivver::standalone
