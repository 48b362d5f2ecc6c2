// libFuzzer target: any block of bytes handed to setStateInformation, as a damaged
// or hostile project would hand it. Beyond crashes, leaks and undefined behaviour it
// checks that the sources left behind are consistent and that what the processor
// saves next restores to exactly the same block.
#include "FuzzFixtures.h"

#include <cstddef>
#include <cstdint>

using namespace slivver::fuzz;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    sharedProcessor();
    writeFixtures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;

    auto& processor = sharedProcessor();
    processor.setStateInformation (data, (int) size);
    checkSourceInvariants (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    require (saved.getSize() > 9, "a saved block");

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    checkSourceInvariants (processor);
    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);
    require (saved == savedAgain, "save, restore and save again gives the same block");

    // The async Master Control update and the like must not pile up between runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
