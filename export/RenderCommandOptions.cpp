/*
 * Turns the renderer's argument list into RenderCommandOptions or an error message. An
 * ArgumentReader walks the arguments and splits --name=value. Each argument is a FILE, a switch,
 * or an option whose value is parsed and range-checked. Per-source values collect in one
 * SourceOptions that is copied into every FILE given after them. The first error stops parsing,
 * and the remaining checks on how options combine run after the loop.
 */
#include "export/RenderCommandOptions.h"

#include "engine/ParameterLayout.h"
#include "export/FourBarRender.h"
#include "state/StateFormat.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace slivver::cli
{
namespace
{
// This is the upper limit of --bars; the lower limit is 1.
constexpr int maxBars = 256;

struct SourceOption
{
    const char* name;
    // Index 0 is the enabled flag, which is set by --enabled and --disabled rather than by a value
    // option.
    int control; // index into SourceOptions::controls
};

// The per-source value options, in the processor's control order.
constexpr SourceOption sourceValueOptions[] = {
    { "--bpm", 1 },   { "--reverse", 2 }, { "--gate", 3 },   { "--probability", 4 }, { "--gain", 5 },
    { "--pitch", 6 }, { "--stretch", 7 }, { "--repeat", 8 }, { "--start", 9 },       { "--stop", 10 },
};

// Every option that consumes a value must be listed here or in sourceValueOptions; otherwise the
// parser reports it as unknown before reaching its branch.
bool takesValue (const juce::String& argument)
{
    for (const auto* name : { "--out", "-o", "--out-dir", "--state", "--save-state", "--tempo", "--rate",
                              "--bars", "--seed", "--seeds", "--chop", "--volume" })
        if (argument == name)
            return true;

    for (const auto& option : sourceValueOptions)
        if (argument == option.name)
            return true;

    return false;
}

std::optional<double> parseNumber (const juce::String& text)
{
    // from_chars does not depend on the locale and rejects a leading '+'. Together with the
    // end-pointer check it rejects any trailing text, while "1e3" passes as 1000. Infinities and
    // NaN are refused as well.
    const auto utf8 = text.trim().toStdString();
    double value = 0.0;
    const auto result = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
    if (utf8.empty() || result.ec != std::errc() || result.ptr != utf8.data() + utf8.size() ||
        !std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<juce::int64> parseWholeNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    juce::int64 value = 0;
    // A decimal such as "1.5" fails the end check, and a value beyond int64 fails with
    // result_out_of_range.
    const auto result = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
    if (utf8.empty() || result.ec != std::errc() || result.ptr != utf8.data() + utf8.size())
        return std::nullopt;
    return value;
}

juce::String describeRange (double minValue, double maxValue)
{
    return juce::String (minValue) + " to " + juce::String (maxValue);
}

/** Walks the argument list, handing out option values. */
class ArgumentReader
{
public:
    // The reader keeps a reference, so the argument array must outlive it.
    explicit ArgumentReader (const juce::StringArray& a)
        : arguments (a)
    {
    }

    bool atEnd() const { return index >= arguments.size(); }

    /** The next argument, split at "=" when it is an option written as --name=value. */
    juce::String next()
    {
        auto argument = arguments[index++];
        // The inline value is reset on every call, so a value from the previous option never
        // carries over.
        inlineValue.reset();
        // Only long options are split: "--tempo=90" becomes "--tempo" with "90" pending. "-o=x"
        // stays one argument and is then rejected as unknown. An empty value, as in "--out=", is
        // kept as an empty string.
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
        }
        return argument;
    }

    bool hasInlineValue() const { return inlineValue.has_value(); }

    // An inline value is consumed once. Otherwise the next argument is taken whatever it looks
    // like, so "--out --mono" uses "--mono" as the path.
    std::optional<juce::String> value()
    {
        if (inlineValue.has_value())
            return std::exchange (inlineValue, std::nullopt);
        if (atEnd())
            return std::nullopt;
        return arguments[index++];
    }

private:
    const juce::StringArray& arguments;
    int index = 0;
    std::optional<juce::String> inlineValue;
};
} // namespace

ParsedCommand parseRenderCommand (const juce::StringArray& arguments)
{
    ParsedCommand parsed;
    auto& options = parsed.options;
    SourceOptions current;
    ArgumentReader reader (arguments);
    // Set by "--", after which every argument is treated as a FILE.
    bool filesOnly = false;

    // Returns a copy of the result with the error set, so each check can stop parsing in one
    // statement.
    auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    while (!reader.atEnd())
    {
        const auto argument = reader.next();

        // A bare "-" also counts as a FILE. Each FILE takes a copy of the per-source values given
        // so far. Those values are never reset, so they also apply to every later FILE.
        if (filesOnly || !argument.startsWith ("-") || argument == "-")
        {
            options.sources.push_back ({ argument, current });
            continue;
        }

        if (argument == "--")
        {
            filesOnly = true;
            continue;
        }

        if (argument == "--help" || argument == "-h")
        {
            // Parsing continues after help, and an error found later still returns at once; the
            // caller shows help first either way.
            parsed.showHelp = true;
            continue;
        }

        // Switches take no value.
        const struct
        {
            const char* name;
            std::function<void()> apply;
        } switches[] = {
            { "--mono", [&] { options.mono = true; } },
            { "--sync", [&] { options.syncToTempo = true; } },
            { "--random", [&] { options.randomParts = true; } },
            { "--sequential", [&] { options.randomParts = false; } },
            { "--declick", [&] { options.declick = true; } },
            { "--no-declick", [&] { options.declick = false; } },
            { "--enabled", [&] { current.controls[0] = 1.0; } },
            { "--disabled", [&] { current.controls[0] = 0.0; } },
        };

        bool handled = false;
        for (const auto& s : switches)
        {
            if (argument == s.name)
            {
                if (reader.hasInlineValue())
                    return fail (argument + " takes no value");
                s.apply();
                handled = true;
            }
        }
        if (handled)
            continue;

        // Anything left that starts with "-" and takes no value is unknown, which also catches
        // misspelt switches.
        if (!takesValue (argument))
            return fail ("unknown option " + argument);

        const auto value = reader.value();
        if (!value.has_value())
            return fail ("missing value for " + argument);

        // Both bounds are inclusive. Unparsable text and out-of-range values both become nullopt
        // and share one message.
        auto number = [&] (double minValue, double maxValue) -> std::optional<double>
        {
            const auto n = parseNumber (*value);
            if (n.has_value() && *n >= minValue && *n <= maxValue)
                return n;
            return std::nullopt;
        };

        auto rangeError = [&] (double minValue, double maxValue)
        {
            return argument + " needs a number from " + describeRange (minValue, maxValue) + ", not \"" +
                   *value + "\"";
        };

        // A repeated option simply overrides its earlier value.
        if (argument == "--out" || argument == "-o")
            options.outPath = *value;
        else if (argument == "--out-dir")
            options.outDir = *value;
        else if (argument == "--seeds")
        {
            juce::String seedError;
            // parseSeedList returns an empty list exactly when it fails, with the reason in
            // seedError.
            options.seeds = parseSeedList (*value, seedError);
            if (options.seeds.empty())
                return fail (argument + " " + seedError);
        }
        else if (argument == "--state")
            options.statePath = *value;
        else if (argument == "--save-state")
            options.saveStatePath = *value;
        else if (argument == "--tempo")
        {
            const auto n = number (minRenderTempo, maxRenderTempo);
            if (!n)
                return fail (rangeError (minRenderTempo, maxRenderTempo));
            options.tempo = *n;
        }
        else if (argument == "--rate")
        {
            const auto n = number (minRenderSampleRate, maxRenderSampleRate);
            if (!n)
                return fail (rangeError (minRenderSampleRate, maxRenderSampleRate));
            options.sampleRate = *n;
        }
        else if (argument == "--bars")
        {
            const auto n = parseWholeNumber (*value);
            if (!n || *n < 1 || *n > maxBars)
                return fail (argument + " needs a whole number from 1 to " + juce::String (maxBars) +
                             ", not \"" + *value + "\"");
            options.bars = (int) *n;
        }
        else if (argument == "--seed")
        {
            const auto n = parseWholeNumber (*value);
            if (!n || *n < state::minSeed || *n > state::maxSeed)
                return fail (argument + " needs a whole number from 1 to 999999999, not \"" + *value + "\"");
            options.seed = *n;
        }
        else if (argument == "--chop")
        {
            // The value must match one of the layout's choice names exactly after trimming. The
            // stored value is the choice index, which applyGlobalOptions sets through the
            // parameter.
            const int index = layout::chopSizeChoices.indexOf (value->trim());
            if (index < 0)
                return fail (argument + " needs one of " + layout::chopSizeChoices.joinIntoString (", ") +
                             ", not \"" + *value + "\"");
            options.chopIndex = index;
        }
        else if (argument == "--volume")
        {
            const auto n = number (-60.0, 12.0);
            if (!n)
                return fail (rangeError (-60.0, 12.0));
            options.volumeDb = *n;
        }
        else
        {
            const SourceOption* match = nullptr;
            for (const auto& option : sourceValueOptions)
                if (argument == option.name)
                    match = &option;
            jassert (match != nullptr); // takesValue() knows every name handled here
            if (match == nullptr)
                return fail ("unknown option " + argument);

            // The limits come from the processor's control table at the same index, so each
            // per-source option is checked against its own control's bounds.
            const auto& row = layout::sourceControls[(size_t) match->control];
            const auto n = number (row.minValue, row.maxValue);
            if (!n)
                return fail (rangeError (row.minValue, row.maxValue));
            current.controls[(size_t) match->control] = *n;
        }
    }

    // Help skips the combination checks below, so --help on its own is valid.
    if (parsed.showHelp)
        return parsed;

    if (!options.seeds.empty())
    {
        if (options.outDir.isEmpty())
            return fail ("--seeds needs --out-dir DIR for its files");
        if (options.outPath.isNotEmpty())
            return fail ("--seeds writes one file per seed into --out-dir; leave out --out");
        if (options.seed.has_value())
            return fail ("--seed and --seeds cannot be combined");
    }
    else if (options.outDir.isNotEmpty())
    {
        return fail ("--out-dir is for a --seeds batch; give --seeds A-B as well");
    }

    // At least one output is required: a single file, a batch or a saved state.
    if (options.outPath.isEmpty() && options.saveStatePath.isEmpty() && options.seeds.empty())
        return fail ("nothing to do: give --out FILE, --seeds A-B --out-dir DIR or --save-state FILE");

    // A restored state may supply the sources, so FILE arguments are optional only when --state is
    // given.
    if (options.sources.empty() && options.statePath.isEmpty())
        return fail ("no sources: give at least one audio FILE or --state FILE");

    return parsed;
}

std::vector<juce::int64> parseSeedList (const juce::String& text, juce::String& error)
{
    std::vector<juce::int64> seeds;
    std::set<juce::int64> seen;
    const auto seedRange = juce::String (state::minSeed) + " to " + juce::String (state::maxSeed);

    auto failWith = [&] (const juce::String& message)
    {
        error = message;
        seeds.clear();
        return seeds;
    };

    // Blank input gets its own message. Every other failure clears the list, so an empty result
    // always means failure.
    if (text.trim().isEmpty())
        return failWith ("needs seeds such as 1-100 or 3,7,20-22, not an empty list");

    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto item = token.trim();
        // A '-' anywhere in an item makes it a range, so a negative number such as "-5" parses as
        // a range with an empty start and fails.
        const bool isRange = item.containsChar ('-');
        const auto first = parseWholeNumber (isRange ? item.upToFirstOccurrenceOf ("-", false, false) : item);
        const auto last = isRange ? parseWholeNumber (item.fromFirstOccurrenceOf ("-", false, false)) : first;

        if (!first || !last)
            return failWith ("needs seeds such as 1-100 or 3,7,20-22, not \"" + item + "\"");
        // For a single seed, first and last are the same value, so both bounds are checked on it.
        if (*first < state::minSeed || *last > state::maxSeed)
            return failWith ("needs seeds from " + seedRange + ", not \"" + item + "\"");
        if (*first > *last)
            return failWith ("range \"" + item + "\" runs backwards; write the lower seed first");
        // This check runs before the loop, so a huge range such as 1-999999999 fails without being
        // expanded. A difference of maxBatchSeeds already means one seed too many.
        if (*last - *first >= maxBatchSeeds)
            return failWith ("writes at most " + juce::String (maxBatchSeeds) + " files, and \"" + item +
                             "\" alone asks for " + juce::String (*last - *first + 1));

        for (auto seedValue = *first; seedValue <= *last; ++seedValue)
        {
            // Duplicates are dropped and the order of first appearance is kept: "5,1-3,2" gives 5,
            // 1, 2, 3.
            if (seen.insert (seedValue).second)
                seeds.push_back (seedValue);
            // The cap counts unique seeds across all items, so several small ranges can still
            // exceed it together.
            if ((int) seeds.size() > maxBatchSeeds)
                return failWith ("writes at most " + juce::String (maxBatchSeeds) + " files");
        }
    }

    return seeds;
}

juce::String renderCommandUsage()
{
    // The option names in this text have to stay in step with takesValue, the switch table and
    // sourceValueOptions.
    return R"(Usage: slivver-render [options] FILE...
       slivver-render [options] --seeds A-B --out-dir DIR FILE...

Loads the audio files as sources, plays one held note through the instrument
from its reset state and writes the output to a 24-bit WAV file. The same
inputs always give the same file.

Output:
  -o, --out FILE        WAV file to write (replaced if it exists)
  --bars N              bars of four beats to render, 1 to 256 (default 4)
  --tempo BPM           render tempo, 20 to 400 (default 120)
  --rate HZ             sample rate, 22050 to 192000 (default 44100)
  --mono                render through a mono output bus (no pitch shifter,
                        as in a mono host); writes a one-channel file

Batch (sample packs):
  --seeds LIST          render one file per seed: a range A-B, single seeds,
                        or both separated by commas (1-50 or 3,7,20-22);
                        at most 10000 files
  --out-dir DIR         folder for the batch (created if missing); each file is
                        named seed-N.wav, N padded to the widest seed, and holds
                        exactly what --seed N --out FILE would write

Pattern:
  --chop SIZE           chop size: 2/1, 1, 1/2, 1/4 or 1/8 (default 1/4)
  --seed N              random seed, 1 to 999999999 (default 1337)
  --random              random slices (default)
  --sequential          whole sources one after another
  --volume DB           master volume, -60 to 12 (default 0)
  --declick, --no-declick
                        slice fades on (default) or off
  --sync                resample the sources to the render tempo first

Saved set-up:
  --state FILE          start from a saved state (the plug-in's XML); files and
                        options given as well are applied on top of it
  --save-state FILE     write the resulting set-up as the plug-in's XML

Per source (each applies to the FILEs that follow it):
  --bpm BPM             the file's tempo, 0 to 999; 0 detects it (default)
  --enabled, --disabled
  --reverse PCT         chance of a backwards slice, 0 to 100
  --gate PCT            sounding part of each chop, 0 to 100
  --probability PCT     weight in the random choice, 0 to 100
  --gain DB             -24 to 12
  --pitch ST            random transposition range, 0 to 12 semitones
  --stretch PCT         chance of a half- or double-speed slice, 0 to 100
  --repeat PCT          chance of repeating the previous slice, 0 to 100
  --start F, --stop F   playable region, fractions 0 to 1 of the file

  -h, --help            show this text
  --                    treat every further argument as a FILE

Exit status: 0 on success, 1 when a file cannot be loaded or written,
2 for a bad option (a bad --seeds list among them).
)";
}

} // namespace slivver::cli
