#include <gtest/gtest.h>
#include "engine/SlivverAudioProcessor.h"

TEST (Parameters, Count)
{
    SlivverAudioProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 407);
}
