/*
 * Drives the editor's status label through the Sync To Host button and the timer tick, filling the
 * processor's source lists directly instead of loading files. Each test gets a fresh processor and
 * editor from the fixture. sync() clicks the button and pumps the message loop, and text(),
 * colour() and tooltip() read the label back. bpmPromptActive links the two paths: a sync that
 * finds tempo-less sources sets it, and timerCallback rebuilds the prompt from the current tempi
 * while it is set. The later tests check the tick's other work: animation phase, mixer output peak
 * and EQ spectrum.
 */
#include <gtest/gtest.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"

#include <memory>
#include <vector>

// The status line under Sync To Host: every text, colour and tooltip, and the tempo
// prompt that the timer keeps current until every source has a tempo.

namespace
{
using Editor = SlivverAudioProcessorEditor;

// Reference colours for the status label: the colour before any sync, the muted one for success
// and ready messages, and the warning one for prompts and failures.
const juce::Colour initialColour (0xff9b9eaa);
const juce::Colour textMuted (0xff99b0bc);
const juce::Colour textWarning (0xffe1b373);

void pump (int ms = 30)
{
    // Runs the JUCE message loop for ms milliseconds so that queued asynchronous messages, such as
    // a button click, are delivered before the test inspects the editor.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

struct StatusFixture : ::testing::Test
{
    SlivverAudioProcessor processor;
    // Built from the processor declared above it, so the processor already exists when the
    // editor's constructor runs.
    std::unique_ptr<Editor> editor{ std::make_unique<Editor> (processor) };

    // Destroys the editor explicitly, while the processor it refers to is still alive.
    ~StatusFixture() override { editor.reset(); }

    /** Appends a source straight into both lists, as the loader would, in the next
        free parameter slot. Without `withAudio` the source has nothing to resample. */
    void addSource (const juce::String& fileName, double bpm, bool withAudio = true)
    {
        // Both structs get the same path and tempo; only the loaded entry carries a sample rate
        // and, optionally, audio.
        SlivverAudioProcessor::SourceData data;
        SlivverAudioProcessor::LoadedSource loaded;
        data.path = loaded.path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile (fileName)
                                      .getFullPathName();
        // A bpm of 0 or below is what the prompt tests treat as a missing tempo.
        data.bpm = loaded.bpm = bpm;
        loaded.sampleRate = 44100.0;

        if (withAudio)
        {
            // Two channels of 4410 samples, 0.1 s at the 44.1 kHz rate set above, holding a sine
            // at amplitude 0.25 so a sync has real audio to resample.
            auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, 4410);
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer->setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));
            loaded.buffer = buffer;
        }

        // Holding sourcesLock keeps the two lists and the slot number consistent while they grow
        // together.
        const juce::ScopedLock lock (processor.sourcesLock);
        // The slot is the list size before the push, so sources get slots 0, 1, 2 in the order
        // they are added, and the colour index follows the slot.
        data.parameterSlot = (int) processor.sources.size();
        data.colourIndex = data.parameterSlot;
        processor.sources.push_back (data);
        processor.loadedSources.push_back (loaded);
        processor.syncSourceParameters (data);
    }

    void sync()
    {
        // triggerClick only posts the click, so the pump that follows is what actually runs the
        // button's handler.
        editor->syncButton.triggerClick();
        pump();
    }

    juce::String text() const { return editor->statusLabel.getText(); }
    juce::Colour colour() const { return editor->statusLabel.findColour (juce::Label::textColourId); }
    juce::String tooltip() const { return editor->statusLabel.getTooltip(); }
};
} // namespace

TEST_F (StatusFixture, SyncWithoutSourcesAsksForOneAndChangesNothingElse)
{
    sync();
    EXPECT_EQ (text(), "ADD A SOURCE FIRST");
    EXPECT_EQ (colour(), initialColour);
    EXPECT_TRUE (tooltip().isEmpty());
    EXPECT_FALSE (editor->bpmPromptActive);
    EXPECT_EQ (processor.syncTargetBpm.load(), 0.0);
}

TEST_F (StatusFixture, SourcesWithoutTempoArePromptedInThreeForms)
{
    struct Case
    {
        std::vector<double> tempi; // one per source; 0 or less means missing
        juce::String text;
        juce::String tooltip;
    };

    // One missing tempo names its source, two or three list their numbers, and four or more give
    // only a count, while the tooltip always lists every missing source with its file name.
    // Numbers are 1-based list positions, so in the last case the third source, which has a tempo,
    // is skipped.
    const std::vector<Case> cases = {
        { { 0.0 }, "SET BPM: SOURCE 1", "Enter BPM for Source 1 (s1.wav) before Sync To Host." },
        { { 120.0, 120.0, -5.0 },
          "SET BPM: SOURCE 3",
          "Enter BPM for Source 3 (s3.wav) before Sync To Host." },
        { { 0.0, 120.0, 120.0, 0.0 },
          "SET BPM: SOURCES 1, 4",
          "Enter BPM for Source 1 (s1.wav), Source 4 (s4.wav) before Sync To Host." },
        { { 0.0, 0.0, 0.0 },
          "SET BPM: SOURCES 1, 2, 3",
          "Enter BPM for Source 1 (s1.wav), Source 2 (s2.wav), Source 3 (s3.wav) before Sync To Host." },
        { { 0.0, 0.0, 0.0, 0.0 },
          "SET BPM: 4 SOURCES",
          "Enter BPM for Source 1 (s1.wav), Source 2 (s2.wav), Source 3 (s3.wav), Source 4 (s4.wav) before "
          "Sync "
          "To Host." },
        { { 0.0, 0.0, 120.0, 0.0, 0.0, 0.0 },
          "SET BPM: 5 SOURCES",
          "Enter BPM for Source 1 (s1.wav), Source 2 (s2.wav), Source 4 (s4.wav), Source 5 (s5.wav), Source "
          "6 "
          "(s6.wav) before Sync To Host." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        {
            // Each case starts from empty lists and no prompt, so sources and flags from the
            // previous case cannot leak in.
            const juce::ScopedLock lock (processor.sourcesLock);
            processor.sources.clear();
            processor.loadedSources.clear();
        }
        editor->bpmPromptActive = false;

        for (size_t i = 0; i < c.tempi.size(); ++i)
            addSource ("s" + juce::String ((int) i + 1) + ".wav", c.tempi[i]);

        sync();
        EXPECT_EQ (text(), c.text);
        EXPECT_EQ (colour(), textWarning);
        EXPECT_EQ (tooltip(), c.tooltip);
        EXPECT_TRUE (editor->bpmPromptActive);
    }
}

TEST_F (StatusFixture, SyncedSourcesAreCountedAtTheHostTempo)
{
    struct Case
    {
        int sources;
        double hostBpm;
        juce::String text;
        juce::String tooltip;
    };

    // Tempi are shown with two decimals, so 126.5 reads 126.50, and the singular SOURCE appears
    // only for a count of one.
    const Case cases[] = {
        { 1, 120.0, "1 SOURCE SYNCED @ 120.00 BPM", "All loaded sources synced to 120.00 BPM." },
        { 3, 120.0, "3 SOURCES SYNCED @ 120.00 BPM", "All loaded sources synced to 120.00 BPM." },
        { 2, 126.5, "2 SOURCES SYNCED @ 126.50 BPM", "All loaded sources synced to 126.50 BPM." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        {
            const juce::ScopedLock lock (processor.sourcesLock);
            processor.sources.clear();
            processor.loadedSources.clear();
        }

        for (int i = 0; i < c.sources; ++i)
            addSource ("loop" + juce::String (i + 1) + ".wav", 120.0);

        // The target comes from hostBpm rather than the sources' own 120 BPM, which the 126.5 case
        // shows through syncTargetBpm.
        processor.hostBpm = c.hostBpm;
        editor->bpmPromptActive = true; // a sync that succeeds ends any prompt
        sync();

        EXPECT_EQ (text(), c.text);
        EXPECT_EQ (colour(), textMuted);
        EXPECT_EQ (tooltip(), c.tooltip);
        EXPECT_FALSE (editor->bpmPromptActive);
        EXPECT_EQ (processor.syncTargetBpm.load(), c.hostBpm);
    }
}

TEST_F (StatusFixture, NothingSyncedReportsAFailure)
{
    // Tempi are set, but there is no audio to resample.
    addSource ("a.wav", 120.0, false);
    // Both sources have tempi but no buffer, so the sync fails instead of prompting: warning
    // colour, yet bpmPromptActive stays false.
    addSource ("b.wav", 98.0, false);
    sync();
    EXPECT_EQ (text(), "SYNC FAILED");
    EXPECT_EQ (colour(), textWarning);
    EXPECT_EQ (tooltip(), "Could not sync the loaded sources. Check their BPM and audio files.");
    EXPECT_FALSE (editor->bpmPromptActive);
}

TEST_F (StatusFixture, PromptFollowsTheEnteredTempiAndResolvesOnTheNextTick)
{
    addSource ("groove.wav", 0.0);
    addSource ("break.wav", 0.0);
    sync();
    EXPECT_EQ (text(), "SET BPM: SOURCES 1, 2");
    EXPECT_EQ (tooltip(), "Enter BPM for Source 1 (groove.wav), Source 2 (break.wav) before Sync To Host.");

    // The parameter change reaches the processor only; the label is rebuilt by timerCallback,
    // which the test calls directly instead of waiting for the timer.
    processor.setSourceParameterValue (0, SlivverAudioProcessor::SourceControl::bpm, 124.0);
    EXPECT_EQ (text(), "SET BPM: SOURCES 1, 2"); // nothing changes until the tick
    editor->timerCallback();
    EXPECT_EQ (text(), "SET BPM: SOURCE 2");
    EXPECT_EQ (colour(), textWarning);
    EXPECT_EQ (tooltip(), "Enter BPM for Source 2 (break.wav) before Sync To Host.");
    EXPECT_TRUE (editor->bpmPromptActive);

    processor.setSourceParameterValue (1, SlivverAudioProcessor::SourceControl::bpm, 90.0);
    editor->timerCallback();
    // With no tempo missing, the tick clears the flag and switches to the muted ready message,
    // after which ticks no longer touch the label.
    EXPECT_EQ (text(), "BPM READY - CLICK SYNC");
    EXPECT_EQ (colour(), textMuted);
    EXPECT_EQ (tooltip(), "All source tempos are set. Click Sync To Host to update them.");
    EXPECT_FALSE (editor->bpmPromptActive);

    // Once resolved, later ticks leave the line alone.
    editor->timerCallback();
    EXPECT_EQ (text(), "BPM READY - CLICK SYNC");

    sync();
    // hostBpm is never set in this test, so the sync reports the processor's starting host tempo
    // of 120.
    EXPECT_EQ (text(), "2 SOURCES SYNCED @ 120.00 BPM");
}

TEST_F (StatusFixture, WithoutAPromptTheTickKeepsTheStatus)
{
    // Syncing with no sources leaves bpmPromptActive false, so the ticks below ignore the new
    // tempo-less source.
    sync();
    addSource ("later.wav", 0.0);
    for (int i = 0; i < 3; ++i)
        editor->timerCallback();
    EXPECT_EQ (text(), "ADD A SOURCE FIRST");
    EXPECT_FALSE (editor->bpmPromptActive);
}

TEST_F (StatusFixture, TickAdvancesTheAnimationAndWrapsAfterAFullTurn)
{
    EXPECT_EQ (editor->timerTicks, 0);
    EXPECT_EQ (editor->animationPhase, 0.0f);

    editor->timerCallback();
    EXPECT_EQ (editor->timerTicks, 1);
    // Each tick adds 1/120 of a full turn, 2π/120 ≈ 0.05236 radians, so the 120th tick wraps the
    // phase back to about 0; the bounds below allow for float rounding.
    EXPECT_FLOAT_EQ (editor->animationPhase, 0.05235988f);

    for (int i = 1; i < 120; ++i)
        editor->timerCallback();

    EXPECT_EQ (editor->timerTicks, 120);
    EXPECT_LT (editor->animationPhase, 0.06f); // one full turn: back near the start
    EXPECT_GE (editor->animationPhase, 0.0f);
}

TEST_F (StatusFixture, MixerPageTickTracksTheOutputPeakOnlyWhileNotesAreHeld)
{
    // The click is asynchronous, so the pump runs it before showMixerPage is checked.
    editor->mixerPageButton.triggerClick();
    pump();
    ASSERT_TRUE (editor->showMixerPage);

    // Fill the monitor with a loud tail through the engine's own capture.
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            block.setSample (ch, i, i % 2 == 0 ? 0.5f : -0.5f);
    // 200 blocks of 512 samples alternating between +0.5 and -0.5 give the monitor a signal whose
    // peak is exactly 0.5.
    for (int b = 0; b < 200; ++b)
        processor.analysisTaps.capture (block, nullptr, 2);

    processor.notesHeld = false;
    // With notesHeld false the tick reports a zero peak even though the captured audio peaks at
    // 0.5.
    editor->timerCallback();
    EXPECT_EQ (editor->outputPeak, 0.0f);

    processor.notesHeld = true;
    editor->timerCallback();
    EXPECT_NEAR (editor->outputPeak, 0.5f, 1.0e-6f);

    // The window renders the mixer page with these values.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 760);
}

TEST_F (StatusFixture, EqPageTicksAnalyseTheOutputSpectrum)
{
    // A full-scale sine at the frequency of display point 206 (about 990.6 Hz) through
    // the engine's capture, at 44.1 kHz.
    const float frequency = std::exp (206.0f * 6.50229f / 383.0f + 3.4011974f);
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    int n = 0;
    // 20 blocks of 512 samples; n keeps counting across blocks so the sine stays continuous from
    // one block to the next.
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 512; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (
                    ch, i, std::sin (juce::MathConstants<float>::twoPi * frequency * (float) n / 44100.0f));
        processor.analysisTaps.capture (block, nullptr, 0);
    }

    // Nothing is analysed off the EQ page.
    editor->timerCallback();
    // -100 dB is the untouched value of a display point, and the tick leaves it there while the EQ
    // page is closed.
    EXPECT_EQ (editor->spectrumDb[206], -100.0f);

    // Opening the page analyses at once; the ticks then rise towards the level.
    editor->eqPageButton.triggerClick();
    pump();
    ASSERT_TRUE (editor->showEqPage);
    EXPECT_GT (editor->spectrumDb[206], -100.0f);

    for (int i = 0; i < 20; ++i)
        editor->timerCallback();

    float peak = -100.0f;
    int peakIndex = -1;
    // Scans all 384 display points for the highest level and its index.
    for (int l = 0; l < 384; ++l)
        if (editor->spectrumDb[(size_t) l] > peak)
        {
            peak = editor->spectrumDb[(size_t) l];
            peakIndex = l;
        }

    // The window and the three-bin smoothing leave a full-scale sine 2.5 dB down.
    EXPECT_EQ (peakIndex, 206);
    EXPECT_NEAR (peak, -2.5f, 1.0f);
    // Both ends of the display stay far below the peak, so the energy is concentrated near point
    // 206.
    EXPECT_LT (editor->spectrumDb[0], -60.0f);
    EXPECT_LT (editor->spectrumDb[383], -60.0f);
}
