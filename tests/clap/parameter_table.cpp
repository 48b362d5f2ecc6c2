// Prints every parameter of the processor as the plug-in's own parameter objects
// describe it, one tab-separated line each: JUCE id, name, real minimum, maximum
// and default, and JUCE's value text at the minimum, the default and the maximum.
// The CLAP host test compares what the CLAP plug-in reports with these lines; the
// VST3 and LV2 plug-ins show the same objects.

#include "engine/SlivverAudioProcessor.h"

#include <cstdio>

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    SlivverAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            return 1;
        const auto& range = ranged->getNormalisableRange();
        const float defaultValue = ranged->getDefaultValue();
        std::printf (
            "%s\t%s\t%.9g\t%.9g\t%.9g\t%s\t%s\t%s\n", ranged->getParameterID().toRawUTF8(),
            ranged->getName (1024).toRawUTF8(), (double) range.start, (double) range.end,
            (double) ranged->convertFrom0to1 (defaultValue), ranged->getText (0.0f, 1024).toRawUTF8(),
            ranged->getText (defaultValue, 1024).toRawUTF8(), ranged->getText (1.0f, 1024).toRawUTF8());
    }
    return 0;
}
