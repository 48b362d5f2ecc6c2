#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "state/StateFormat.h"

#include <cmath>
#include <limits>

// Numbers in a saved state are text; a damaged or hostile project can hold any text
// there. Found under UndefinedBehaviorSanitizer: an exponent of ten digits overflowed
// the framework's reader, which then returned an arbitrary value.

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

struct NumberCase
{
    const char* text;
    double expected;
};

const NumberCase numberCases[] = {
    { "0.5", 0.5 },
    { "-2.25", -2.25 },
    { "2.5e3", 2500.0 },
    { "1e0000000000003", 1000.0 },
    { "  7", 7.0 },
    { "abc", 0.0 },
    { "", 0.0 },
    { "1e4893616730", infinity },
    { "-3.5E+99999", -infinity },
    { "1e-4893616730", 0.0 },
    { "0e99999999", 0.0 },
    { "-0.0e123456", 0.0 },
};

TEST (StateNumbers, ReadLikeTheFrameworkButLongExponentsSaturate)
{
    for (const auto& entry : numberCases)
    {
        SCOPED_TRACE (entry.text);
        EXPECT_EQ (slivver::state::parseDouble (entry.text), entry.expected);
    }
}

TEST (StateNumbers, AbsurdExponentsInAStateReadAsMissingOrZero)
{
    SlivverAudioProcessor processor;
    processor.masterVolumeParameter->setValueNotifyingHost (0.25f);
    const auto block = slivver::state::stateBlockFromXmlText (
        "<SlivverState version=\"10\" masterVolume=\"1e4893616730\" syncTargetBpm=\"-1e4893616730\" "
        "eq3=\"1e-4893616730\"/>");
    processor.setStateInformation (block.getData(), (int) block.getSize());

    // An infinity counts as missing: the volume takes the default, 0 dB.
    EXPECT_NEAR (processor.masterVolumeParameter->get(), 0.0f, 1.0e-4f);
    EXPECT_EQ (processor.syncTargetBpm.load(), 0.0);
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (processor.eqParameters[3])->getValue(), 0.0f);
}
} // namespace
