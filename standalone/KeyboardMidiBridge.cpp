#include "standalone/KeyboardMidiBridge.h"

namespace slivver::standalone
{
KeyboardMidiBridge::KeyboardMidiBridge (juce::MidiKeyboardState& state, juce::MidiMessageCollector& collector)
    : keyboardState (state)
    , midiCollector (collector)
{
    keyboardState.addListener (this);
}

KeyboardMidiBridge::~KeyboardMidiBridge()
{
    keyboardState.removeListener (this);
}

void KeyboardMidiBridge::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    post (juce::MidiMessage::noteOn (channel, note, velocity));
}

void KeyboardMidiBridge::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    post (juce::MidiMessage::noteOff (channel, note, velocity));
}

void KeyboardMidiBridge::post (juce::MidiMessage message)
{
    // The collector places messages in the audio block by their time stamp, in seconds
    // on the high-resolution millisecond counter.
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    midiCollector.addMessageToQueue (message);
}

} // namespace slivver::standalone
