/*
 * Sets up what the fuzz targets share. sharedProcessor builds the JUCE initialiser and then one
 * processor on its first call and returns that processor on every later call. writeFixtures
 * rebuilds a fixed folder of decodable audio and of non-regular files given audio names.
 * checkSourceInvariants holds the processor's sourcesLock while it walks sources and loadedSources
 * index by index, and any broken rule aborts the process through require.
 */
#include "FuzzFixtures.h"

#include "support/SourceFixtures.h"

#include <array>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace slivver::fuzz
{
SlivverAudioProcessor& sharedProcessor()
{
    // Never destroyed: the run ends with exit(), and JUCE's singletons must outlive
    // the processor's parameters.
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    // Function-local statics are initialised in order of execution, so JUCE is running before the
    // processor is constructed.
    static auto* processor = new SlivverAudioProcessor();
    juce::ignoreUnused (juceInit);
    return *processor;
}

juce::File fixtureFolder()
{
    return juce::File ("/tmp/slivver-fuzz");
}

void writeFixtures()
{
    const auto folder = fixtureFolder();
    // Removing the old folder first clears leftovers from an earlier run, such as an existing pipe
    // or link, that would make mkfifo or symlink fail.
    folder.deleteRecursively();
    folder.createDirectory();

    using namespace slivver::testing;
    // Short files keep every restore cheap, so the fuzzer spends its time on the state.
    writeAudioFile (folder.getChildFile ("a.wav"), synthesizeDrumPattern (120.0, 0.1, 22050.0, 1, 1),
                    22050.0);
    writeAudioFile (folder.getChildFile ("b.aiff"), synthesizeDrumPattern (90.0, 0.1, 11025.0, 2, 2),
                    11025.0);
    writeAudioFile (folder.getChildFile ("c.flac"), synthesizeDrumPattern (140.0, 0.1, 8000.0, 2, 3), 8000.0);
    // Unlike the three drum files, this one is written at 24 bits, so the fixtures differ in
    // format, sample rate and bit depth.
    writeAudioFile (folder.getChildFile ("d.wav"), makeSine (440.0, 0.05, 44100.0, 1), 44100.0, 24);

    ::mkfifo (folder.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600);
    folder.getChildFile ("folder.wav").createDirectory();
    ::symlink ("/dev/zero", folder.getChildFile ("zero.wav").getFullPathName().toRawUTF8());
}

void checkSourceInvariants (SlivverAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.sourcesLock);
    require (processor.sources.size() == processor.loadedSources.size(), "parallel lists");
    require (processor.sources.size() <= (size_t) SlivverAudioProcessor::maxSources, "at most 32 sources");

    // Each slot index may be claimed by only one source; a second claim on the same index fails
    // the "distinct slots" check.
    std::array<bool, (size_t) SlivverAudioProcessor::maxSources> taken{};
    for (size_t i = 0; i < processor.sources.size(); ++i)
    {
        const auto& source = processor.sources[i];
        const auto& loaded = processor.loadedSources[i];
        require (source.path == loaded.path, "same path in both lists");
        require (source.parameterSlot >= 0 && source.parameterSlot < SlivverAudioProcessor::maxSources,
                 "slot in range");
        require (!taken[(size_t) source.parameterSlot], "distinct slots");
        taken[(size_t) source.parameterSlot] = true;

        // start < stop forbids an empty or inverted region, for example start 0.5 with stop 0.2.
        require (source.start >= 0.0 && source.start < source.stop && source.stop <= 1.0, "region order");
        require (std::isfinite (source.bpm) && source.bpm >= 0.0, "tempo finite");
        require (std::isfinite (source.durationSeconds) && source.durationSeconds > 0.0, "duration");
        require (source.onsetPosition >= 0.0 && source.onsetPosition <= 1.0, "onset inside the source");
        require (source.waveform.size() == 8192, "overview size");
        for (auto value : source.waveform)
            require (value >= 0.0f && value <= 1.0f, "overview values 0..1");

        require (loaded.buffer != nullptr && loaded.buffer->getNumSamples() > 0 &&
                     loaded.buffer->getNumChannels() > 0,
                 "decoded audio");
        require (loaded.sampleRate > 0.0 && std::isfinite (loaded.sampleRate), "sample rate");
        // Every sample of every channel is scanned, which stays cheap only because the fixture
        // files are short.
        for (int c = 0; c < loaded.buffer->getNumChannels(); ++c)
        {
            const auto* samples = loaded.buffer->getReadPointer (c);
            for (int n = 0; n < loaded.buffer->getNumSamples(); ++n)
                require (std::isfinite (samples[n]), "finite samples");
        }
    }
}
} // namespace slivver::fuzz
