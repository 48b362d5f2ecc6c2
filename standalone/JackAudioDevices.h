#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace slivver::standalone
{
/** Adds JUCE's JACK audio device type to the app's device manager and opens it
    when the user has not chosen another device.

    The framework's JACK device is compiled into the app alone (the plug-ins keep
    their audio devices as they are) and loads libjack when it scans, so without
    libjack or without a running server it lists nothing and the device that the
    manager opened (ALSA) stays. `savedSetup` is the device set-up stored in the
    app's settings: present only when the user picked a device under Options. A
    saved JACK choice is re-applied now that the type exists; any other saved
    choice is kept. With nothing saved and a JACK server running, JACK replaces
    the default device, as an automatic choice that is not saved. */
void addJackAudioDevices (juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedSetup,
                          int numOutputChannels);

/** Name of the framework's JACK device type. */
inline constexpr const char* jackDeviceTypeName = "JACK";

} // namespace slivver::standalone
