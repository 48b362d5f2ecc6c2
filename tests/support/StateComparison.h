#pragma once

#include "state/StateFormat.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace slivver::testing
{
/** Two saved set-ups agree: the same elements and attributes, equal texts, and
    numbers equal up to the float rounding of a parameter (a normalised value goes
    through the parameter's skewed range in single precision on every restore, so a
    save after a restore may differ from the restored block in the last float bit). */
inline bool sameStateElement (const juce::XmlElement& a, const juce::XmlElement& b)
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
        if (!sameStateElement (*a.getChildElement (i), *b.getChildElement (i)))
            return false;
    return true;
}

/** True when two state blocks both parse and hold the same set-up (see above). */
inline bool sameSetUp (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto xmlA = slivver::state::parseStateBlock (a.getData(), (int) a.getSize());
    const auto xmlB = slivver::state::parseStateBlock (b.getData(), (int) b.getSize());
    return xmlA != nullptr && xmlB != nullptr && sameStateElement (*xmlA, *xmlB);
}
} // namespace slivver::testing
