#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Running the command-line renderer in tests: in this process, and as the program.
namespace slivver::test
{
/** What one in-process run of the renderer's command wrote and returned. */
struct CommandResult
{
    int exitCode = -1;
    std::string out, err;
};

/** Runs the renderer's command in this process, its error stream a terminal or not. */
CommandResult runRenderCommandHere (const juce::StringArray& arguments, bool errIsTerminal = false);

/** The whole file, byte for byte. */
juce::MemoryBlock bytesOf (const juce::File& file);

/** The slivver-render program, where the build tree puts it next to the test
    programs (it may not be built). */
juce::File renderProgramFile();

/** What a finished run of a program printed and its exit code. */
struct ProgramRun
{
    bool started = false;
    bool finished = false; // within the time allowed; the exit code is known only then
    juce::uint32 exitCode = 0;
    juce::String output; // standard output and standard error
};

/** Runs the program with the arguments and waits at most timeoutMs for it. */
ProgramRun runProgram (const juce::File& program, const juce::StringArray& arguments, int timeoutMs = 10000);
} // namespace slivver::test
