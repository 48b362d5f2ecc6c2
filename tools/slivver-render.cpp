// slivver-render: renders bars of the instrument's output to a WAV file from the
// command line. Everything but main() lives in export/ so that tests can run it.

#include "export/RenderCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>

#include <unistd.h>

int main (int argc, char** argv)
{
    // Parameters and the Master Control updater expect a message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return slivver::cli::runRenderCommand (arguments, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
}
