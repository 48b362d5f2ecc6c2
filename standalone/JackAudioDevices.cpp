#include "standalone/JackAudioDevices.h"

#include <dlfcn.h>
#include <jack/jack.h>

// The framework's JACK device and device type, compiled here rather than in the
// shared code's audio devices module, so that only the app carries them. Its
// client is named after the product ("Slivver") and it loads libjack at run time.
#include <juce_audio_devices/native/juce_linux_JackAudio.cpp>

namespace slivver::standalone
{
void addJackAudioDevices (juce::AudioDeviceManager& deviceManager, const juce::XmlElement* savedSetup,
                          int numOutputChannels)
{
    auto jack = std::make_unique<juce::JackAudioIODeviceType>();
    jack->scanForDevices();
    const bool serverRunning = !jack->getDeviceNames (false).isEmpty();
    deviceManager.addAudioDeviceType (std::move (jack));

    if (!serverRunning)
        return;

    if (savedSetup != nullptr)
    {
        // The user's own choice. A JACK one could not be opened before the type was
        // there; the manager fell back to its default device meanwhile.
        if (savedSetup->getStringAttribute ("deviceType") == jackDeviceTypeName)
            deviceManager.initialise (0, numOutputChannels, savedSetup, true);
        return;
    }

    if (deviceManager.getCurrentAudioDeviceType() != jackDeviceTypeName)
    {
        // Closed first, so that switching types does not pause for the old device.
        deviceManager.closeAudioDevice();
        deviceManager.setCurrentAudioDeviceType (jackDeviceTypeName, false);
    }
}

} // namespace slivver::standalone
