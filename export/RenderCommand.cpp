/*
 * Drives the command-line renderer from arguments to files. It parses the arguments and builds one
 * SlivverAudioProcessor, then runs the steps in a fixed order: restore a saved state, load the
 * FILE sources on top of it, apply the global options, sync, save the state, and render a single
 * file and/or a seed batch. Each step reports progress to out and errors to err. The first failing
 * step ends the run with status 1, and anything an earlier step wrote, such as a saved state or
 * earlier batch files, stays on disk. Help wins over every other outcome, and a parse error
 * returns 2 before any file is touched.
 */
#include "export/RenderCommand.h"

#include "engine/SlivverAudioProcessor.h"
#include "export/FourBarRender.h"
#include "export/RenderCommandBatch.h"
#include "export/RenderCommandOptions.h"
#include "state/StateFormat.h"

namespace slivver::cli
{
namespace
{
// Status 0 is success, 1 is a failure to read, load or write a file, and 2 is a usage error found
// while parsing.
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// Renders longer than this many seconds of audio report their progress.
constexpr double progressThresholdSeconds = 20.0;

// Relative paths are resolved against the current working directory, and an absolute path comes
// back from getChildFile as it is.
juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String describeTempo (double bpm)
{
    // The tempo is formatted to two decimals, then trailing zeros and a bare point are stripped:
    // 120.0 becomes "120.00", then "120.", then "120 BPM", and 97.5 becomes "97.5 BPM". A tempo of
    // zero or below means the source has no tempo.
    return bpm > 0.0 ? juce::String (bpm, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " BPM"
                     : juce::String ("no tempo");
}

void setParameter (juce::RangedAudioParameter& parameter, float realValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (realValue));
    parameter.endChangeGesture();
}

/** Restores a saved state file (the XML text, or a whole state block). */
bool restoreState (SlivverAudioProcessor& processor, const juce::File& file, std::ostream& out,
                   std::ostream& err)
{
    juce::MemoryBlock data;
    if (!file.existsAsFile() || !file.loadFileAsData (data))
    {
        err << "error: cannot read the state file " << file.getFullPathName() << "\n";
        return false;
    }

    // The file may hold either a binary state block or bare XML text. It is parsed as a block
    // first, and only if that fails is the text wrapped into a block, so both forms go through the
    // same parse and root-tag check below.
    auto block = data;
    if (state::parseStateBlock (block.getData(), (int) block.getSize()) == nullptr)
        block = state::stateBlockFromXmlText (
            juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize()));

    const auto xml = state::parseStateBlock (block.getData(), (int) block.getSize());
    if (xml == nullptr || !xml->hasTagName (state::names::root))
    {
        err << "error: " << file.getFullPathName() << " is not a saved Slivver state\n";
        return false;
    }

    // The state is applied only after the root-tag check passes, so a file that is not a Slivver
    // state leaves the processor untouched.
    processor.setStateInformation (block.getData(), (int) block.getSize());

    // The plug-in skips sources it cannot load; here that is an error.
    bool allLoaded = true;
    // Each source named in the saved XML must reappear among the processor's sources, matched by
    // exact path. Every missing source is reported, not just the first, and the sources that did
    // load stay in the processor.
    for (const auto* child : xml->getChildWithTagNameIterator (state::names::source))
    {
        const auto path = child->getStringAttribute (state::names::path);
        bool found = false;
        for (int i = 0; i < processor.getNumSources(); ++i)
            found = found || processor.getSource (i).path == path;

        if (!found)
        {
            err << "error: cannot load \"" << path << "\" from the saved state\n";
            allLoaded = false;
        }
    }

    // The loaded sources are listed even when some failed, so the user sees what did come back.
    for (int i = 0; i < processor.getNumSources(); ++i)
    {
        const auto source = processor.getSource (i);
        out << "restored " << source.path << ": " << describeTempo (source.bpm) << "\n";
    }

    return allLoaded;
}

// Runs only after a load has failed and guesses the cause by re-checking in this order. The
// duplicate check ignores case, and a file that passes every check is reported as undecodable.
juce::String whyNotLoaded (const SlivverAudioProcessor& processor, const juce::File& file)
{
    if (file.isDirectory())
        return "it is a folder";
    if (!file.existsAsFile())
        return "no such file";
    if (!file.hasFileExtension (".wav;.aif;.aiff;.flac;.mp3"))
        return "not a .wav, .aif, .aiff, .flac or .mp3 file";
    for (int i = 0; i < processor.getNumSources(); ++i)
        if (processor.getSource (i).path.equalsIgnoreCase (file.getFullPathName()))
            return "loaded already";
    if (processor.getNumSources() >= SlivverAudioProcessor::maxSources)
        return "all " + juce::String (SlivverAudioProcessor::maxSources) + " sources are taken";
    return "the audio cannot be decoded";
}

bool loadSources (SlivverAudioProcessor& processor, const std::vector<SourceRequest>& requests,
                  std::ostream& out, std::ostream& err)
{
    using Control = SlivverAudioProcessor::SourceControl;

    for (const auto& request : requests)
    {
        const auto file = resolvePath (request.path);
        const auto& controls = request.settings.controls;
        // A missing or non-positive --bpm asks the loader to detect the tempo, while a positive
        // value is handed over as given.
        const double givenBpm = controls[(size_t) Control::bpm].value_or (0.0);
        const bool detect = givenBpm <= 0.0;

        if (!processor.loadSourceFileInternal (file, detect, givenBpm, -1, -1))
        {
            err << "error: cannot load " << file.getFullPathName() << ": " << whyNotLoaded (processor, file)
                << "\n";
            return false;
        }

        // The newly loaded source is taken to be the last one. Its other controls are set here,
        // and bpm is skipped because the loader already received it.
        const int index = processor.getNumSources() - 1;
        for (size_t k = 0; k < controls.size(); ++k)
            if (controls[k].has_value() && k != (size_t) Control::bpm)
                processor.setSourceParameterValue (index, (Control) k, *controls[k]);

        const auto source = processor.getSource (index);
        // Detection can find no tempo, in which case the message points the user to --bpm.
        out << "loaded " << source.path << ": " << describeTempo (source.bpm)
            << (detect ? (source.bpm > 0.0 ? " (detected)" : " (none detected; give one with --bpm)")
                       : " (given)")
            << "\n";
    }

    // As when the editor adds files: an earlier sync no longer covers every source.
    if (!requests.empty())
    {
        processor.syncTargetBpm.store (0.0);
        processor.sliceActive.store (false);
    }

    return true;
}

void applyGlobalOptions (SlivverAudioProcessor& processor, const RenderCommandOptions& options)
{
    // Only options that were actually given are applied, so a restored state keeps its own values
    // for everything else.
    if (options.chopIndex)
        setParameter (*processor.chopSizeParameter, (float) *options.chopIndex);
    if (options.seed)
        applySeed (processor, *options.seed);
    if (options.randomParts)
        setParameter (*processor.playRandomPartsParameter, *options.randomParts ? 1.0f : 0.0f);
    if (options.volumeDb)
        setParameter (*processor.masterVolumeParameter, (float) *options.volumeDb);
    if (options.declick)
        setParameter (*processor.declickParameter, *options.declick ? 1.0f : 0.0f);

    // A restored state may have Master Control on: finish its copying now, as the
    // plug-in would on its message thread.
    processor.handleUpdateNowIfNeeded();
}

bool saveState (SlivverAudioProcessor& processor, const juce::File& file, std::ostream& out,
                std::ostream& err)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // The XML text as the plug-in stores it, without the block's header and zero byte.
    const auto* text = static_cast<const char*> (block.getData()) + 8;
    // Drops the 8 header bytes at the front and the one terminating byte at the end. A block of 9
    // bytes or fewer leaves nothing to write.
    const auto textBytes = block.getSize() > 9 ? block.getSize() - 9 : 0;

    // The parent folder is created first, so a path into a folder that does not exist yet can
    // still be written.
    if (!file.getParentDirectory().createDirectory() || !file.replaceWithData (text, textBytes))
    {
        err << "error: cannot write the state file " << file.getFullPathName() << "\n";
        return false;
    }

    out << "saved state " << file.getFullPathName() << "\n";
    return true;
}

RenderSettings renderSettingsFor (const RenderCommandOptions& options)
{
    RenderSettings settings;
    settings.tempo = options.tempo;
    settings.sampleRate = options.sampleRate;
    // A bar is always four beats here, so --bars 4 gives 16 beats.
    settings.beats = options.bars * 4;
    settings.numChannels = options.mono ? 1 : 2;
    return settings;
}

bool render (const SlivverAudioProcessor& processor, const RenderCommandOptions& options, std::ostream& out,
             std::ostream& err)
{
    const auto file = resolvePath (options.outPath);
    auto settings = renderSettingsFor (options);

    // This is the same length the render will produce. At 120 BPM and 44100 Hz, 16 beats is 8 s
    // (352800 frames) and stays below the progress threshold, while 12 bars is 24 s and reports
    // progress.
    const auto frames = renderLengthInFrames (settings.beats, settings.tempo, settings.sampleRate);
    const double seconds = (double) frames / settings.sampleRate;

    int reportedTenths = 0;
    if (seconds > progressThresholdSeconds)
        settings.onProgress = [&err, &reportedTenths] (double fraction)
        {
            // Each whole tenth is printed once, in rising order. A fraction of 0.37 prints 30%,
            // later calls below 0.4 print nothing, and 100% is never printed; the "wrote" line
            // reports completion instead. The lambda holds references to err and reportedTenths,
            // which live until this function returns.
            const int tenths = (int) (fraction * 10.0);
            if (tenths > reportedTenths && tenths < 10)
            {
                reportedTenths = tenths;
                err << "rendering... " << tenths * 10 << "%\n" << std::flush;
            }
        };

    if (!file.getParentDirectory().createDirectory() || !renderToFile (processor, file, settings))
    {
        err << "error: cannot render into " << file.getFullPathName() << "\n";
        return false;
    }

    out << "wrote " << file.getFullPathName() << ": " << frames << " frames (" << juce::String (seconds, 2)
        << " s) at " << settings.sampleRate << " Hz, " << settings.numChannels
        << (options.mono ? " channel" : " channels") << ", 24-bit, " << options.bars
        << (options.bars == 1 ? " bar" : " bars") << " at " << describeTempo (options.tempo) << "\n";
    return true;
}
} // namespace

int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                      bool errIsTerminal)
{
    const auto parsed = parseRenderCommand (arguments);

    // Help is checked before the error, so --help prints the usage and exits 0 even when another
    // argument was bad.
    if (parsed.showHelp)
    {
        out << renderCommandUsage();
        return 0;
    }

    if (parsed.error.isNotEmpty())
    {
        err << "slivver-render: " << parsed.error << "\nTry 'slivver-render --help'.\n";
        return exitUsage;
    }

    const auto& options = parsed.options;
    SlivverAudioProcessor processor;

    // The state is restored first so that FILEs and options given on the command line apply on top
    // of it.
    if (options.statePath.isNotEmpty() &&
        !restoreState (processor, resolvePath (options.statePath), out, err))
        return exitFailure;

    if (!loadSources (processor, options.sources, out, err))
        return exitFailure;

    applyGlobalOptions (processor, options);

    if (options.syncToTempo)
        out << "synced " << processor.syncAllSourcesToBpm (options.tempo) << " of "
            << processor.getNumSources() << " sources to " << describeTempo (options.tempo) << "\n";

    // The state is saved before rendering, so the state file exists even if a later render fails.
    if (options.saveStatePath.isNotEmpty() &&
        !saveState (processor, resolvePath (options.saveStatePath), out, err))
        return exitFailure;

    if (options.outPath.isNotEmpty() || !options.seeds.empty())
    {
        // Saving a state needs no sources, but rendering does; the sources may come from FILEs or
        // from a restored state.
        if (processor.getNumSources() == 0)
        {
            err << "error: nothing to render: no sources\n";
            return exitFailure;
        }

        if (options.outPath.isNotEmpty() && !render (processor, options, out, err))
            return exitFailure;

        if (!options.seeds.empty() &&
            !renderSeedBatch (processor, options.seeds, resolvePath (options.outDir),
                              renderSettingsFor (options), errIsTerminal, out, err))
            return exitFailure;
    }

    return 0;
}

} // namespace slivver::cli
