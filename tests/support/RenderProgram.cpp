#include "support/RenderProgram.h"

namespace slivver::test
{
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
    run.output = process.readAllProcessOutput();
    run.finished = process.waitForProcessToFinish (timeoutMs);
    if (run.finished)
        run.exitCode = process.getExitCode();
    return run;
}
} // namespace slivver::test
