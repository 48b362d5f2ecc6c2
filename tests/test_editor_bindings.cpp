#include <gtest/gtest.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "support/EditorFixture.h"

#include <cstdlib>
#include <juce_core/juce_core.h>
#include <memory>
#include <set>

// The controls that mirror the processor: the seed box and RND, the chop size box,
// the EQ and declick captions, and the EQ page's band buttons.

namespace
{
using Editor = SlivverAudioProcessorEditor;

using slivver::testing::EditorFixture;
using slivver::testing::pump;
} // namespace

TEST_F (EditorFixture, SeedCommitClampsAndShowsTheEngineValue)
{
    struct Case
    {
        const char* typed;
        juce::int64 committed;
    };

    const Case cases[] = { { "0", 1 }, { "", 1 }, { "42", 42 }, { "9999999999", 999999999 }, { "  17", 17 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        editor->seedEditor.setText (c.typed, juce::dontSendNotification);
        ASSERT_NE (editor->seedEditor.onReturnKey, nullptr);
        editor->seedEditor.onReturnKey();

        auto* seed = processor.seedParameter;
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (seed)->getValue(),
                         seed->convertTo0to1 ((float) c.committed));
        // The box shows what the engine really uses, after the parameter's rounding.
        EXPECT_EQ (editor->seedEditor.getText(), juce::String (processor.seed.load()));
        EXPECT_EQ (processor.seed.load(), (juce::int64) seed->get());
    }

    // Small values survive the parameter exactly.
    editor->seedEditor.setText ("0", juce::dontSendNotification);
    editor->seedEditor.onReturnKey();
    EXPECT_EQ (editor->seedEditor.getText(), "1");
    EXPECT_EQ (processor.seed.load(), 1);

    // Losing the focus commits too.
    editor->seedEditor.setText ("555", juce::dontSendNotification);
    ASSERT_NE (editor->seedEditor.onFocusLost, nullptr);
    editor->seedEditor.onFocusLost();
    EXPECT_EQ (processor.seed.load(), 555);
}

TEST_F (EditorFixture, ReturnKeyInTheSeedBoxCommits)
{
    editor->seedEditor.setText ("0", juce::dontSendNotification);
    editor->seedEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_EQ (processor.seed.load(), 1);
    EXPECT_EQ (editor->seedEditor.getText(), "1");
}

TEST_F (EditorFixture, RandomSeedDrawsANewSeedAndShowsIt)
{
    std::set<juce::int64> seen;

    for (int i = 0; i < 5; ++i)
    {
        click (editor->randomSeedButton);
        const auto value = processor.seed.load();
        EXPECT_GE (value, 1);
        EXPECT_LE (value, 1000000000);
        EXPECT_EQ (editor->seedEditor.getText(), juce::String (value));
        seen.insert (value);
    }

    EXPECT_GT (seen.size(), 1u);
}

TEST_F (EditorFixture, HostAutomationOfTheSeedShowsOnTheNextTick)
{
    auto* seed = processor.seedParameter;
    seed->setValueNotifyingHost (seed->convertTo0to1 (4242.0f));
    EXPECT_EQ (editor->seedEditor.getText(), "1337");
    editor->timerCallback();
    EXPECT_EQ (editor->seedEditor.getText(), "4242");
}

TEST_F (EditorFixture, SeedBoxWithFocusKeepsTheTypedText)
{
    if (juce::String (std::getenv ("DISPLAY")).isEmpty())
        GTEST_SKIP() << "keyboard focus needs a window on a display";

    // The framework looks these atoms up once, when it connects; on a bare X server
    // (no window manager) they are missing and opening a window fails.
    juce::ChildProcess lister;
    if (!lister.start ("xlsatoms"))
        GTEST_SKIP() << "xlsatoms is needed to check the display";

    juce::StringArray atoms; // xlsatoms prints "number<tab>name" per line
    for (const auto& line : juce::StringArray::fromLines (lister.readAllProcessOutput()))
        atoms.add (line.fromFirstOccurrenceOf ("\t", false, false).trim());

    for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
        if (!atoms.contains (name))
            GTEST_SKIP() << "the display has no window manager atoms (" << name << ")";

    juce::Component window;
    window.setSize (800, 700);
    window.addAndMakeVisible (*editor);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    editor->seedEditor.grabKeyboardFocus();
    ASSERT_TRUE (editor->seedEditor.hasKeyboardFocus (true));

    editor->seedEditor.setText ("77", juce::dontSendNotification);
    auto* seed = processor.seedParameter;
    seed->setValueNotifyingHost (seed->convertTo0to1 (4242.0f));
    editor->timerCallback();
    EXPECT_EQ (editor->seedEditor.getText(), "77");

    // Leaving the box commits what was typed; the next tick shows the engine's value.
    editor->seedEditor.giveAwayKeyboardFocus();
    pump();
    EXPECT_EQ (processor.seed.load(), 77);
    editor->timerCallback();
    EXPECT_EQ (editor->seedEditor.getText(), "77");
    window.removeChildComponent (editor.get());
}

TEST_F (EditorFixture, ChopSizeBoxAndParameterFollowEachOther)
{
    auto* chop = processor.chopSizeParameter;

    // Box to parameter: each choice sets its index.
    for (int id = 1; id <= 5; ++id)
    {
        editor->chopSizeBox.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (chop->getIndex(), id - 1);
        EXPECT_EQ (processor.chopDivision.load(), id - 1);
    }

    // Parameter to box: host automation shows on the next tick.
    for (int index : { 0, 2, 4, 1 })
    {
        chop->setValueNotifyingHost (chop->convertTo0to1 ((float) index));
        editor->timerCallback();
        EXPECT_EQ (editor->chopSizeBox.getSelectedId(), index + 1);
    }
}

TEST_F (EditorFixture, EqAndDeclickTextsFollowTheirParameters)
{
    auto* eqEnabled = processor.eqParameters[0];
    auto* declick = processor.declickParameter;

    const struct
    {
        float eq, declick;
        const char *eqText, *declickText;
    } cases[] = { { 0.0f, 1.0f, "EQ OFF", "DECLICK ON" },
                  { 1.0f, 0.0f, "EQ ON", "DECLICK OFF" },
                  { 0.0f, 0.0f, "EQ OFF", "DECLICK OFF" },
                  { 1.0f, 1.0f, "EQ ON", "DECLICK ON" } };

    for (const auto& c : cases)
    {
        eqEnabled->setValueNotifyingHost (c.eq);
        declick->setValueNotifyingHost (c.declick);
        pump(); // the attachments update their buttons asynchronously off the message thread
        editor->timerCallback();
        EXPECT_EQ (editor->eqEnabledButton.getButtonText(), c.eqText);
        EXPECT_EQ (editor->declickButton.getButtonText(), c.declickText);
    }

    // Clicking the button moves the parameter, and the text follows on the tick.
    click (editor->declickButton);
    EXPECT_FALSE (declick->get());
    editor->timerCallback();
    EXPECT_EQ (editor->declickButton.getButtonText(), "DECLICK OFF");
}

TEST_F (EditorFixture, EqPageButtonsFollowTheBands)
{
    click (editor->eqPageButton);
    editor->timerCallback();
    EXPECT_TRUE (editor->addEqBandButton.isEnabled());
    EXPECT_TRUE (editor->removeEqBandButton.isEnabled());

    // A high pass band has no gain and no range.
    auto* type = processor.eqParameters[10 + 1];
    type->setValueNotifyingHost (type->convertTo0to1 (1.0f));
    editor->timerCallback();
    EXPECT_FALSE (editor->eqBandSliders[1].isEnabled());
    EXPECT_FALSE (editor->eqBandSliders[3].isEnabled());
    EXPECT_TRUE (editor->eqBandSliders[0].isEnabled());

    // Adding bands until all eight are on disables "+ BAND".
    for (int i = 0; i < 5; ++i)
        click (editor->addEqBandButton);
    EXPECT_EQ (editor->selectedEqBand, 7);
    editor->timerCallback();
    EXPECT_FALSE (editor->addEqBandButton.isEnabled());

    // Removing band 8 selects the lowest active band.
    click (editor->removeEqBandButton);
    EXPECT_EQ (editor->selectedEqBand, 0);
    EXPECT_LT (processor.getEqBandValue (7, SlivverAudioProcessor::EqBandControl::active), 0.5f);
}
