#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>

// What the host test programs share: where the built plug-ins are and how a host
// finds and instantiates them.
namespace slivver::host
{
inline const juce::File artefacts{ SLIVVER_ARTEFACTS_DIR };

inline juce::File vst3Bundle()
{
    return artefacts.getChildFile ("VST3/Slivver.vst3");
}

inline juce::File lv2Bundle()
{
    return artefacts.getChildFile ("LV2/Slivver.lv2");
}

/** The first plug-in type the format finds at `identifier`, instantiated at the given
    rate and block size; nullptr (and `error` set) when that fails. */
inline std::unique_ptr<juce::AudioPluginInstance>
instantiate (juce::AudioPluginFormat& format, const juce::String& identifier, juce::String& error,
             double sampleRate = 48000.0, int blockSize = 512)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        error = "no plug-in found at " + identifier;
        return nullptr;
    }
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

/** LV2 hosts look plug-ins up by URI on LV2_PATH: a private folder holding a copy of
    the built bundle, for the lifetime of the object. */
class PrivateLv2Path
{
public:
    PrivateLv2Path()
    {
        folder.createDirectory();
        copied = lv2Bundle().copyDirectoryTo (folder.getChildFile ("Slivver.lv2"));
        setenv ("LV2_PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateLv2Path() { folder.deleteRecursively(); }

    bool ok() const noexcept { return copied; }

private:
    juce::File folder{ juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("slivver_lv2_" + juce::Uuid().toString()) };
    bool copied = false;
};

} // namespace slivver::host
