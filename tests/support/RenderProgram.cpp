/*
 * Helpers for running the renderer in tests: its command in this process with both streams
 * captured into strings, or the built slivver-render program as a child process, found in a tools
 * folder beside the test executable's folder; bytesOf reads a file whole so outputs can be
 * compared byte for byte.
 */
#include "support/RenderProgram.h"

#include "export/RenderCommand.h"

#include <sstream>

namespace slivver::test
{
CommandResult runRenderCommandHere (const juce::StringArray& arguments, bool errIsTerminal)
{
    std::ostringstream out, err;
    CommandResult result;
    result.exitCode = slivver::cli::runRenderCommand (arguments, out, err, errIsTerminal);
    result.out = out.str();
    result.err = err.str();
    return result;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::File renderProgramFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("tools")
        .getChildFile ("slivver-render");
}

ProgramRun runProgram (const juce::File& program, const juce::StringArray& arguments, int timeoutMs)
{
    ProgramRun run;
    juce::StringArray commandLine{ program.getFullPathName() };
    commandLine.addArray (arguments);
    juce::ChildProcess process;
    run.started = process.start (commandLine);
    if (!run.started)
        return run;
    // Output is read before waiting, so the wait only starts once the output read returns; when
    // the wait times out the exit code stays 0 and finished tells it apart.
    run.output = process.readAllProcessOutput();
    run.finished = process.waitForProcessToFinish (timeoutMs);
    if (run.finished)
        run.exitCode = process.getExitCode();
    return run;
}
} // namespace slivver::test
