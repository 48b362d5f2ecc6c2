#pragma once

#include <gtest/gtest.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"

#include <memory>

namespace slivver::testing
{
/** Runs the message loop for a while, so posted callbacks and clicks are handled. */
inline void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A processor with its editor, destroyed editor first as a host does. */
struct EditorFixture : ::testing::Test
{
    SlivverAudioProcessor processor;
    std::unique_ptr<SlivverAudioProcessorEditor> editor{ std::make_unique<SlivverAudioProcessorEditor> (
        processor) };

    ~EditorFixture() override { editor.reset(); }

    /** A button click as the framework delivers it (posted, then handled). */
    void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }
};
} // namespace slivver::testing
