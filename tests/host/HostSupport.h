#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <dlfcn.h>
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

/** LV2 hosts look plug-ins up by URI in ~/.lv2 and on LV2_PATH: a private home whose
    ~/.lv2 holds a copy of the built bundle, for the lifetime of the object. */
class PrivateLv2Path
{
public:
    PrivateLv2Path()
        : previousHome (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
    {
        const auto lv2 = folder.getChildFile (".lv2");
        lv2.createDirectory();
        copied = lv2Bundle().copyDirectoryTo (lv2.getChildFile ("Slivver.lv2"));
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("LV2_PATH", lv2.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateLv2Path()
    {
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        unsetenv ("LV2_PATH");
        folder.deleteRecursively();
    }

    bool ok() const noexcept { return copied; }

private:
    const juce::String previousHome;
    juce::File folder{ juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("slivver_lv2_" + juce::Uuid().toString()) };
    bool copied = false;
};

/** A display without a window manager lacks the window manager's atoms; JUCE's X11
    code then asks for window properties with atom 0, which the X server answers with
    a fatal error as soon as a window (an editor) opens. Interning the atoms before
    JUCE connects avoids that. Does nothing without a display or libX11. */
inline void internWindowManagerAtoms()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr || std::getenv ("DISPLAY") == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
        return;
    if (auto* display = openDisplay (nullptr))
    {
        for (const char* name :
             { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
               "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
               "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
               "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
            internAtom (display, name, 0);
        closeDisplay (display);
    }
}

} // namespace slivver::host
