#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the CLAP host's output is compared with, made by the project's own programs:
// slivver-render's WAV files and the parameter table of the shared code.
namespace slivver::clap_test
{
/** The demo set-up (the two loops in demo/, one of them transposed and stretched,
    1/8 chops) as the XML text the plug-in saves. */
std::string demoSetUpXml (const std::string& demoFolder);

/** The XML text wrapped as the plug-in's state block ("VC2!", length, text, zero). */
std::vector<std::uint8_t> stateBlock (const std::string& xml);

/** Runs a command line through the shell; its standard output, and whether it
    exited with 0. */
bool runCommand (const std::string& commandLine, std::string& output);

/** Quotes a path for the shell. */
std::string quoted (const std::string& text);

/** A PCM WAV file's samples as floats, channel by channel (empty when unreadable). */
struct WavSamples
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;
};
WavSamples readWav (const std::string& path);

/** One parameter as the plug-in's own parameter objects describe it. */
struct ParameterRow
{
    std::string id, name;
    double minValue = 0.0, maxValue = 0.0, defaultValue = 0.0;
    std::string textAtMin, textAtDefault, textAtMax;
};
/** Parses the tab-separated lines that slivver_parameter_table prints. */
std::vector<ParameterRow> parseParameterTable (const std::string& text);
} // namespace slivver::clap_test
