// make-standalone-settings: writes the settings file that the Standalone app reads
// at start-up, holding a set-up with the given source files. The set-up is made the
// way the app itself would save it (the processor's own state block, stored under the
// app's usual key), so a test or a screenshot can start the real app "as the user
// left it" without clicking through a file chooser.
//
//   make-standalone-settings <settings-file> [--gate PERCENT] [audio files...]
//
// --gate sets every source's gate, so that each chop ends in silence (a test hears
// where chops start).

#include "engine/SlivverAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: make-standalone-settings <settings-file> [--gate PERCENT] [audio files...]\n";
        return 2;
    }

    const juce::File settingsFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    SlivverAudioProcessor processor;
    double gate = -1.0;
    for (int i = 2; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--gate" && i + 1 < argc)
        {
            gate = juce::String (argv[++i]).getDoubleValue();
            continue;
        }
        const auto source = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        if (!processor.loadSourceFile (source))
        {
            std::cerr << "could not load " << source.getFullPathName() << "\n";
            return 1;
        }
    }

    if (gate >= 0.0)
        for (int i = 0; i < processor.getNumSources(); ++i)
            processor.setSourceParameterValue (i, SlivverAudioProcessor::SourceControl::gate, gate);

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The same storage options as the Standalone app's own settings.
    juce::PropertiesFile::Options options;
    options.applicationName = "Slivver";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    settingsFile.getParentDirectory().createDirectory();
    settingsFile.deleteFile();
    juce::PropertiesFile settings (settingsFile, options);
    settings.setValue ("filterState", state.toBase64Encoding());
    if (!settings.save())
    {
        std::cerr << "could not write " << settingsFile.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << settingsFile.getFullPathName() << " with " << processor.getNumSources()
              << " sources\n";
    return 0;
}
