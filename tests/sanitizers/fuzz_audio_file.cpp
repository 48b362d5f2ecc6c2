// libFuzzer target: audio file loading. The first byte of an input picks the file
// name's extension (so a FLAC stream also arrives named ".wav", as a renamed file
// would), the rest is the file. Beyond crashes, leaks and undefined behaviour it
// checks that a loaded source is consistent and holds only finite samples.
#include "FuzzFixtures.h"

#include <cstddef>
#include <cstdint>
#include <unistd.h>

using namespace slivver::fuzz;

namespace
{
juce::File scratchFolder()
{
    // Memory-backed when the system has it: the file is rewritten for every input.
    const juce::File shm ("/dev/shm");
    const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return base.getChildFile ("slivver-fuzz-" + juce::String ((int) ::getpid()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    sharedProcessor();
    scratchFolder().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;

    static const char* const extensions[] = { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".WAV" };
    const auto file = scratchFolder().getChildFile (juce::String ("input") + extensions[data[0] % 6]);
    {
        juce::FileOutputStream out (file);
        if (!out.openedOk() || !out.setPosition (0) || !out.truncate().wasOk())
            return 0;
        out.write (data + 1, size - 1);
    }

    auto& processor = sharedProcessor();
    const bool loaded = processor.loadSourceFileInternal (file, true, 0.0, -1, -1);
    require (processor.getNumSources() == (loaded ? 1 : 0), "one source exactly when the load succeeds");
    checkSourceInvariants (processor);

    processor.removeSource (0);
    file.deleteFile();
    return 0;
}
