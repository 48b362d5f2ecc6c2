/*
 * Prepares and drives Ardour sessions for the render tests. It locates the command-line tools and
 * sets up a temporary HOME that links to the built plug-in bundles. It writes the set-up as an LV2
 * preset or as a VST3 chunk in a saved session, and edits the session XML to add a held MIDI note
 * and the session range. Each tool runs under timeout(1) and inherits HOME and LV2_PATH from this
 * process, so it sees the private home only while a PrivateHome is alive. The session edits work
 * on an .ardour file the Lua tool has already saved.
 */
#include "ArdourSession.h"

#include "support/RenderProgram.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace slivver::ardour
{
namespace
{
const juce::String lv2Uri{ "https://quillon.audio/plugins/slivver" };

// JUCE's VST3 component class id: a fixed prefix, then the manufacturer and plug-in
// codes ("Qlln", "Slvr") as hexadecimal characters.
const juce::String vst3ClassId{ "ABCDEF019182FAEB516C6C6E536C7672" };

// Ardour counts time in "superclock" units, 282240000 per second, and musical time
// in ticks, 1920 per quarter note.
constexpr juce::int64 superclockRate = 282240000;
constexpr int ticksPerBeat = 1920;

// Converts a sample position to Ardour's audio-time text, rounded to the nearest superclock:
// sample 48000 at 48 kHz gives 48000 × 282240000 / 48000 = 282240000, so "a282240000". sampleRate
// must not be zero.
juce::String audioTime (juce::int64 sample, double sampleRate)
{
    return "a" +
           juce::String ((juce::int64) std::llround ((double) sample * (double) superclockRate / sampleRate));
}

// Beats become rounded ticks: 1.5 quarter notes give 1.5 × 1920 = 2880, so "b2880".
juce::String beatTime (double beats)
{
    return "b" + juce::String ((juce::int64) std::llround (beats * ticksPerBeat));
}

// A duration is written with the position it starts from.
juce::String beatDuration (double beats, double from)
{
    // For example, 4 beats from 0 give "b7680@b0".
    return beatTime (beats) + "@" + beatTime (from);
}

// The final 1 replaces any existing value, and the change is process-wide, so every tool started
// afterwards inherits it.
void setEnvironment (const char* name, const juce::String& value)
{
    setenv (name, value.toRawUTF8(), 1);
}
} // namespace

juce::String formatName (Format format)
{
    return format == Format::vst3 ? "vst3" : "lv2";
}

// Only the three executables are checked; the library folder is not checked, though scanVst3 puts
// it on the library path.
bool Tools::installed() const
{
    return lua.existsAsFile() && exporter.existsAsFile() && vst3Scanner.existsAsFile();
}

Tools Tools::find()
{
    Tools tools;
    tools.lua = juce::File ("/usr/bin/ardour7-lua");
    tools.exporter = juce::File ("/usr/bin/ardour7-export");
    tools.libraryFolder = juce::File ("/usr/lib/ardour7");
    tools.vst3Scanner = tools.libraryFolder.getChildFile ("ardour-vst3-scanner");
    return tools;
}

// A fresh Uuid in the folder name keeps runs from sharing a home.
PrivateHome::PrivateHome (const juce::File& vst3Bundle, const juce::File& lv2Bundle)
    : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("slivver_ardour_" + juce::Uuid().toString()))
{
    // The old values are read before anything changes. Whether LV2_PATH existed is kept apart from
    // its value, so the destructor can unset it rather than leave it empty.
    previousHome = juce::String (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    hadLv2Path = std::getenv ("LV2_PATH") != nullptr;
    previousLv2Path = hadLv2Path ? juce::String (std::getenv ("LV2_PATH")) : juce::String();

    const auto vst3 = home.getChildFile (".vst3");
    const auto lv2 = home.getChildFile (".lv2");
    // Each step runs only if the previous one succeeded, so ready ends false on the first failure.
    // The links point at the given bundles, so the tools load them in place without a copy.
    ready = vst3.createDirectory().wasOk() && lv2.createDirectory().wasOk() &&
            vst3Bundle.createSymbolicLink (vst3.getChildFile ("Slivver.vst3"), true) &&
            lv2Bundle.createSymbolicLink (lv2.getChildFile ("Slivver.lv2"), true);

    setEnvironment ("HOME", home.getFullPathName());
    setEnvironment ("LV2_PATH", lv2.getFullPathName());
}

PrivateHome::~PrivateHome()
{
    setEnvironment ("HOME", previousHome);
    if (hadLv2Path)
        setEnvironment ("LV2_PATH", previousLv2Path);
    else
        unsetenv ("LV2_PATH");
    // Removes the links and any presets, caches or files the tools wrote there; by default
    // deleteRecursively does not follow symbolic links, so the linked bundles stay.
    home.deleteRecursively();
}

juce::MemoryBlock stateBytes (const juce::XmlElement& setup)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (setup, bytes);
    return bytes;
}

// Builds a .vstpreset image. A 48-byte header holds "VST3", version 1, the 32-character class id
// and the int64 offset of the chunk list. The state follows, then a one-entry list saying the
// "Comp" chunk starts at byte 48 and is as long as the state.
juce::MemoryBlock vst3PresetBytes (const juce::MemoryBlock& state)
{
    // Header, the component's state, then a list naming that chunk.
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (vst3ClassId.toRawUTF8(), 32);
    // The list follows the state, so its offset is 48 + size: a 100-byte state puts "List" at byte
    // 148.
    out.writeInt64 ((juce::int64) (48 + state.getSize()));
    out.write (state.getData(), state.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (48);
    out.writeInt64 ((juce::int64) state.getSize());
    return out.getMemoryBlock();
}

// Returns false if any file step fails. The bundle goes into the .lv2 folder of the given home,
// the folder PrivateHome puts on LV2_PATH, so a preset label passed to buildSession can find it.
// The label also names the .ttl file, so it must be usable in a file name.
bool writeLv2Preset (const juce::File& home, const juce::String& label, const juce::MemoryBlock& state)
{
    // An LV2 preset bundle, its state in the form the plug-in saves it: one string
    // property holding the state bytes in JUCE's base-64 text.
    const auto bundle = home.getChildFile (".lv2/slivver-" + label + ".lv2");
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    const juce::String manifest = prefixes + "<" + label + ".ttl>\n    a pset:Preset ;\n    lv2:appliesTo <" +
                                  lv2Uri + "> ;\n    rdfs:seeAlso <" + label + ".ttl> .\n";
    const juce::String preset = prefixes + "<>\n    a pset:Preset ;\n    lv2:appliesTo <" + lv2Uri +
                                "> ;\n    rdfs:label \"" + label + "\" ;\n    state:state [\n        <" +
                                lv2Uri + ":StateString> \"" + state.toBase64Encoding() + "\"\n    ] .\n";
    return bundle.createDirectory().wasOk() &&
           bundle.getChildFile ("manifest.ttl").replaceWithText (manifest) &&
           bundle.getChildFile (label + ".ttl").replaceWithText (preset);
}

// Writes a one-note MIDI file into the session's interchange folder. It then adds to the XML a
// Source for that file, two Regions reading it and a session-range Location, with fresh ids taken
// from id-counter. On failure error is set and false returned; a failure after the MIDI file is
// written leaves that file in place.
bool addHeldNote (const juce::File& sessionFolder, const juce::String& sessionName, double startBeats,
                  double lengthBeats, juce::int64 endSample, juce::String& error)
{
    const auto sessionFile = sessionFolder.getChildFile (sessionName + ".ardour");
    auto session = juce::XmlDocument::parse (sessionFile);
    // The comma expression sets error, then yields false; each failure below uses the same form.
    if (session == nullptr)
        return (error = "cannot read " + sessionFile.getFullPathName()), false;

    const double sampleRate = session->getDoubleAttribute ("sample-rate");
    auto* playlist = session->getChildByName ("Playlists") != nullptr
                         ? session->getChildByName ("Playlists")->getChildByAttribute ("type", "midi")
                         : nullptr;
    auto* sources = session->getChildByName ("Sources");
    auto* regions = session->getChildByName ("Regions");
    auto* locations = session->getChildByName ("Locations");
    if (sampleRate <= 0 || playlist == nullptr || sources == nullptr || regions == nullptr ||
        locations == nullptr)
        return (error = "the session has no MIDI playlist or lacks a section"), false;

    // The note, in a MIDI file where Ardour keeps a session's MIDI.
    const juce::String fileName = "held-note.mid";
    const auto endBeats = startBeats + lengthBeats;
    juce::MidiMessageSequence track;
    // Times are in ticks at 1920 per quarter note: a note from beat 1 lasting 4 beats is on at
    // tick 1920 and off at 9600, where the track also ends.
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), startBeats * ticksPerBeat);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), endBeats * ticksPerBeat);
    track.addEvent (juce::MidiMessage::endOfTrack(), endBeats * ticksPerBeat);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerBeat);
    midi.addTrack (track);
    const auto midiFile =
        sessionFolder.getChildFile ("interchange/" + sessionName + "/midifiles/" + fileName);
    // FileOutputStream appends to an existing file, so the old file is deleted first for the new
    // one to replace it.
    midiFile.deleteFile();
    midiFile.getParentDirectory().createDirectory();
    juce::FileOutputStream midiOut (midiFile);
    if (!midiOut.openedOk() || !midi.writeTo (midiOut, 1))
        return (error = "cannot write " + midiFile.getFullPathName()), false;
    midiOut.flush();

    // Ids continue from the counter: with id-counter 500 the source gets 501, the two regions 502
    // and 503 and the location 504, and the counter is saved as 505.
    auto nextId = session->getIntAttribute ("id-counter") + 1;
    const auto sourceId = juce::String (nextId++);

    auto* source = sources->createNewChildElement ("Source");
    source->setAttribute ("name", fileName);
    source->setAttribute ("type", "midi");
    source->setAttribute ("flags", "");
    source->setAttribute ("id", sourceId);
    source->setAttribute ("captured-for", "");
    source->setAttribute ("origin", "");

    // A whole-file region listed with the session's regions, and its copy on the
    // track's playlist from the session's start, both up to the note's end.
    auto addRegion = [&] (juce::XmlElement& parent, bool wholeFile)
    {
        auto* region = parent.createNewChildElement ("Region");
        region->setAttribute ("name", wholeFile ? "held-note" : "held-note.1");
        for (auto* flag :
             { "muted", "locked", "video-locked", "automatic", "import", "external", "sync-marked",
               "left-of-split", "right-of-split", "hidden", "position-locked", "valid-transients" })
            region->setAttribute (flag, "0");
        region->setAttribute ("opaque", "1");
        region->setAttribute ("whole-file", wholeFile ? "1" : "0");
        region->setAttribute ("start", beatTime (0));
        // Both regions start at beat 0 and end at the note's end, so a note from beat 1 lasting 4
        // beats gives "b9600@b0". The note's start lies inside the MIDI file, not in the region
        // position.
        region->setAttribute ("length", beatDuration (endBeats, 0));
        region->setAttribute ("position", beatTime (0));
        region->setAttribute ("sync-position", beatTime (0));
        region->setAttribute ("ancestral-start", beatTime (0));
        region->setAttribute ("ancestral-length", beatDuration (0, 0));
        region->setAttribute ("stretch", "1");
        region->setAttribute ("shift", "1");
        region->setAttribute ("layering-index", "0");
        region->setAttribute ("tags", "");
        region->setAttribute ("contents", "1");
        region->setAttribute ("id", juce::String (nextId++));
        region->setAttribute ("type", "midi");
        region->setAttribute ("first-edit", "nothing");
        region->setAttribute ("source-0", sourceId);
        region->setAttribute ("master-source-0", sourceId);
    };
    addRegion (*regions, true);
    addRegion (*playlist, false);

    auto* range = locations->createNewChildElement ("Location");
    range->setAttribute ("id", juce::String (nextId++));
    range->setAttribute ("name", "session");
    range->setAttribute ("start", audioTime (0, sampleRate));
    // At 48 kHz an endSample of 96000 gives "a564480000".
    range->setAttribute ("end", audioTime (endSample, sampleRate));
    range->setAttribute ("flags", "IsSessionRange");
    range->setAttribute ("locked", "0");
    range->setAttribute ("timestamp", "0");
    range->setAttribute ("cue", "0");

    session->setAttribute ("id-counter", nextId);
    if (!session->writeTo (sessionFile))
        return (error = "cannot write " + sessionFile.getFullPathName()), false;
    return true;
}

// Rewrites the chunk of a VST3 processor in the saved session with the base-64 text of a
// .vstpreset image, and deletes that plug-in's Port elements. Fails if the file can't be parsed or
// written, or if no VST3 processor with a chunk is found.
bool setVst3State (const juce::File& sessionFolder, const juce::String& sessionName,
                   const juce::MemoryBlock& state, juce::String& error)
{
    const auto sessionFile = sessionFolder.getChildFile (sessionName + ".ardour");
    auto session = juce::XmlDocument::parse (sessionFile);
    if (session == nullptr)
        return (error = "cannot read " + sessionFile.getFullPathName()), false;

    juce::XmlElement* plugin = nullptr;
    // Every route is searched and each match overwrites plugin, so with several VST3 processors
    // the last one in document order is edited.
    if (auto* routes = session->getChildByName ("Routes"))
        for (auto* route : routes->getChildIterator())
            for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                if (processor->getStringAttribute ("type") == "vst3")
                    plugin = processor->getChildByName ("vst3");
    auto* chunk = plugin != nullptr ? plugin->getChildByName ("chunk") : nullptr;
    if (chunk == nullptr)
        return (error = "the session holds no VST3 plug-in state"), false;

    const auto bytes = vst3PresetBytes (state);
    chunk->deleteAllChildElements();
    chunk->addTextElement (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
    while (auto* port = plugin->getChildByName ("Port"))
        plugin->removeChildElement (port, true);

    if (!session->writeTo (sessionFile))
        return (error = "cannot write " + sessionFile.getFullPathName()), false;
    return true;
}

// Runs the command under /usr/bin/timeout and reports success only on a finished run with exit
// code 0. timeoutMs is cut to whole seconds (60000 becomes 60), and -k 10 kills the tool if it
// still runs 10 seconds after the first signal.
ToolRun run (const juce::StringArray& command, int timeoutMs)
{
    // timeout(1) ends a tool that hangs; the output is read until the tool ends.
    juce::StringArray arguments{ "-k", "10", juce::String (timeoutMs / 1000) };
    arguments.addArray (command);
    const auto ran = test::runProgram (juce::File ("/usr/bin/timeout"), arguments, 10000);
    ToolRun result;
    result.output = ran.started ? ran.output : "cannot start " + command[0];
    result.succeeded = ran.finished && ran.exitCode == 0;
    // 124 is timeout's code when the limit passed, and 137 is 128 + 9, a KILL signal as sent by
    // -k. Either code adds a note giving the limit in seconds.
    if (ran.exitCode == 124 || ran.exitCode == 137)
        result.output << "\n(" << command[0] << " did not finish within " << timeoutMs / 1000 << " s)";
    return result;
}

// env sets LD_LIBRARY_PATH for the scanner's process only, leaving this process's environment
// unchanged.
ToolRun scanVst3 (const Tools& tools, const juce::File& bundle)
{
    // The scanner is a library-path program: Ardour's own scripts set the path.
    return run ({ "env", "LD_LIBRARY_PATH=" + tools.libraryFolder.getFullPathName(),
                  tools.vst3Scanner.getFullPathName(), "-f", bundle.getFullPathName() },
                60000);
}

// The script gets positional arguments in a fixed order: folder, name, format, rate, tempo and
// preset label. The rate is cut to an integer, so 44100.0 is passed as "44100".
ToolRun buildSession (const Tools& tools, const juce::File& script, const juce::File& sessionFolder,
                      const juce::String& sessionName, Format format, double sampleRate, double tempo,
                      const juce::String& presetLabel)
{
    return run ({ tools.lua.getFullPathName(), script.getFullPathName(), sessionFolder.getFullPathName(),
                  sessionName, formatName (format), juce::String ((int) sampleRate), juce::String (tempo),
                  presetLabel },
                120000);
}

ToolRun resaveSession (const Tools& tools, const juce::File& script, const juce::File& sessionFolder,
                       const juce::String& sessionName)
{
    return run ({ tools.lua.getFullPathName(), script.getFullPathName(), sessionFolder.getFullPathName(),
                  sessionName },
                120000);
}

ToolRun exportSession (const Tools& tools, const juce::File& sessionFolder, const juce::String& sessionName,
                       double sampleRate, const juce::File& wavFile)
{
    return run ({ tools.exporter.getFullPathName(), "-s", juce::String ((int) sampleRate), "-b", "float",
                  "-o", wavFile.getFullPathName(), sessionFolder.getFullPathName(), sessionName },
                120000);
}
} // namespace slivver::ardour
