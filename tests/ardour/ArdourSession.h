#pragma once

#include <juce_core/juce_core.h>

// Driving Ardour's command-line tools from a test: a private home that holds the
// plug-ins, their scan caches and a preset with the set-up, a session built by the
// Lua tool with that preset loaded, a MIDI region with the held note, and the
// exporter's render of the session range.
namespace slivver::ardour
{
/** Plug-in formats the session can hold Slivver in. */
enum class Format
{
    lv2,
    vst3
};

juce::String formatName (Format format);

/** Ardour's tools, where Debian installs them; empty files when not installed. */
struct Tools
{
    juce::File lua, exporter, vst3Scanner, libraryFolder;
    bool installed() const;
    static Tools find();
};

/** A temporary home folder set as HOME (and LV2_PATH) for the object's lifetime, so
    that Ardour reads no user configuration and finds only the built plug-ins. */
class PrivateHome
{
public:
    PrivateHome (const juce::File& vst3Bundle, const juce::File& lv2Bundle);
    ~PrivateHome();

    const juce::File& folder() const noexcept { return home; }
    bool ok() const noexcept { return ready; }

private:
    juce::File home;
    juce::String previousHome, previousLv2Path;
    bool hadLv2Path = false, ready = false;
};

/** The plug-in's own state bytes for a set-up in its XML form. */
juce::MemoryBlock stateBytes (const juce::XmlElement& setup);

/** Writes the set-up as an LV2 preset bundle labelled `label` into ~/.lv2 of the
    private home. */
bool writeLv2Preset (const juce::File& home, const juce::String& label, const juce::MemoryBlock& state);

/** Puts the set-up into the saved session where Ardour keeps a VST3 plug-in's
    state: its chunk, the image of a .vstpreset. The parameter values Ardour keeps
    beside the chunk are dropped, so that the chunk alone restores them. (Loading a
    .vstpreset through Ardour 7's Lua tool hangs: see the README's host notes.) */
bool setVst3State (const juce::File& sessionFolder, const juce::String& sessionName,
                   const juce::MemoryBlock& state, juce::String& error);

/** One note held from `startBeats` for `lengthBeats` (quarter notes from the
    session's start), as a region of the session's only MIDI playlist, and the
    session range set to [0, endSample). Edits the saved session file. */
bool addHeldNote (const juce::File& sessionFolder, const juce::String& sessionName, double startBeats,
                  double lengthBeats, juce::int64 endSample, juce::String& error);

/** What a tool printed and whether it finished with exit code 0 in time. */
struct ToolRun
{
    bool succeeded = false;
    juce::String output;
};

ToolRun run (const juce::StringArray& command, int timeoutMs);

/** Ardour's VST3 scanner run on the bundle, which writes the scan cache the other
    tools read. */
ToolRun scanVst3 (const Tools& tools, const juce::File& bundle);

/** The Lua tool running build-session.lua. */
ToolRun buildSession (const Tools& tools, const juce::File& script, const juce::File& sessionFolder,
                      const juce::String& sessionName, Format format, double sampleRate, double tempo,
                      const juce::String& presetLabel);

/** The Lua tool running resave-session.lua: Ardour opens the session, restoring
    the plug-in's state, and saves it again in its own form. */
ToolRun resaveSession (const Tools& tools, const juce::File& script, const juce::File& sessionFolder,
                       const juce::String& sessionName);

/** The exporter writing the session range of the master bus as a 32-bit float WAV. */
ToolRun exportSession (const Tools& tools, const juce::File& sessionFolder, const juce::String& sessionName,
                       double sampleRate, const juce::File& wavFile);
} // namespace slivver::ardour
