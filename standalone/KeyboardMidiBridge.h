#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace slivver::standalone
{
/** Passes the notes of the on-screen (and computer) keyboard to the processor: each
    key change on the keyboard state becomes a timestamped message in the player's
    MIDI collector, which hands it to the next audio block, as a MIDI device's would. */
class KeyboardMidiBridge : private juce::MidiKeyboardState::Listener
{
public:
    KeyboardMidiBridge (juce::MidiKeyboardState& state, juce::MidiMessageCollector& collector);
    ~KeyboardMidiBridge() override;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void post (juce::MidiMessage message);

    juce::MidiKeyboardState& keyboardState;
    juce::MidiMessageCollector& midiCollector;

    JUCE_DECLARE_NON_COPYABLE (KeyboardMidiBridge)
};

} // namespace slivver::standalone
