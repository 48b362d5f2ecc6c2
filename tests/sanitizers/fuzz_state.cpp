// libFuzzer target: any block of bytes handed to setStateInformation, as a damaged
// or hostile project would hand it. Beyond crashes, leaks and undefined behaviour it
// checks that the sources left behind are consistent and that what the processor
// saves next restores to the same set-up (numbers up to float rounding).
#include "FuzzFixtures.h"

#include "state/StateFormat.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace slivver::fuzz;

namespace
{
/** Two saved set-ups agree: the same elements and attributes, equal texts, and
    numbers equal up to the float rounding of a parameter (a normalised value goes
    through the parameter's skewed range in single precision on every restore). */
bool sameElement (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes() ||
        a.getNumChildElements() != b.getNumChildElements())
        return false;
    for (int i = 0; i < a.getNumAttributes(); ++i)
    {
        const auto name = a.getAttributeName (i);
        const auto textA = a.getAttributeValue (i), textB = b.getStringAttribute (name);
        if (textA == textB)
            continue;
        const double x = textA.getDoubleValue(), y = textB.getDoubleValue();
        if (!b.hasAttribute (name) || !(std::abs (x - y) <= 1.0e-6 * std::max (1.0, std::abs (x))))
            return false;
    }
    for (int i = 0; i < a.getNumChildElements(); ++i)
        if (!sameElement (*a.getChildElement (i), *b.getChildElement (i)))
            return false;
    return true;
}

bool sameSetUp (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto xmlA = slivver::state::parseStateBlock (a.getData(), (int) a.getSize());
    const auto xmlB = slivver::state::parseStateBlock (b.getData(), (int) b.getSize());
    return xmlA != nullptr && xmlB != nullptr && sameElement (*xmlA, *xmlB);
}
} // namespace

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
