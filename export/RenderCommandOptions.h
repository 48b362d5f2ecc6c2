#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/** Command-line options of the offline renderer, parsed without touching any file. */
namespace slivver::cli
{
/** Per-source settings; each applies to the FILE arguments after it. Indexed by
    the processor's SourceControl order; `bpm` 0 (or none) asks for detection. */
struct SourceOptions
{
    std::array<std::optional<double>, 11> controls;
};

struct SourceRequest
{
    juce::String path; // as given on the command line
    SourceOptions settings;
};

struct RenderCommandOptions
{
    std::vector<SourceRequest> sources;
    juce::String outPath, statePath, saveStatePath;

    /** A batch: one file per seed, named by seed, inside `outDir`. */
    std::vector<juce::int64> seeds;
    juce::String outDir;

    double tempo = 120.0;
    double sampleRate = 44100.0;
    int bars = 4;
    bool mono = false;
    bool syncToTempo = false;

    std::optional<int> chopIndex;
    std::optional<juce::int64> seed;
    std::optional<bool> randomParts;
    std::optional<double> volumeDb;
    std::optional<bool> declick;
};

struct ParsedCommand
{
    RenderCommandOptions options;
    bool showHelp = false;
    juce::String error; // empty when the arguments are fine
};

/** Parses the arguments after the program name. "--name value" and "--name=value"
    are both accepted. */
ParsedCommand parseRenderCommand (const juce::StringArray& arguments);

/** Reads a --seeds value: seeds and ranges separated by commas ("1-10", "3,7,20-22").
    Repeated seeds count once, in the order first given. On failure `error` says why
    and the result is empty. */
std::vector<juce::int64> parseSeedList (const juce::String& text, juce::String& error);

/** The most files one --seeds batch may write. */
constexpr int maxBatchSeeds = 10000;

/** The text printed by --help. */
juce::String renderCommandUsage();

} // namespace slivver::cli
