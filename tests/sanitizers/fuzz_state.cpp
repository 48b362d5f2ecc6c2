// libFuzzer target: any block of bytes handed to setStateInformation, as a damaged
// or hostile project would hand it. Beyond crashes, leaks and undefined behaviour it
// checks that the sources left behind are consistent and that what the processor
// saves next restores to the same set-up (numbers up to float rounding).
#include "FuzzFixtures.h"

#include "state/StateFormat.h"
#include "support/StateComparison.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace slivver::fuzz;

using slivver::testing::sameSetUp;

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
    if (!sameSetUp (saved, savedAgain))
        fprintf (stderr, "saved:\n%s\nsaved again:\n%s\n",
                 slivver::state::xmlTextFromStateBlock (saved).replace ("><", ">\n<").toRawUTF8(),
                 slivver::state::xmlTextFromStateBlock (savedAgain).replace ("><", ">\n<").toRawUTF8());
    require (sameSetUp (saved, savedAgain), "save, restore and save again gives the same set-up");

    // The async Master Control update and the like must not pile up between runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
