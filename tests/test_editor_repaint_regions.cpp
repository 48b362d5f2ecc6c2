#include <gtest/gtest.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "support/EditorFixture.h"
#include "support/PlaybackHarness.h"
#include "support/RepaintRecorder.h"
#include "support/SourceFixtures.h"
#include "ui/EditorPainter.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>

// The editor's timer repaints only what changed. These tests show the editor as a window
// does, painting nothing but the requested areas, and check after every tick that the
// picture equals a full paint of the editor, pixel for pixel.

namespace
{
using Band = SlivverAudioProcessor::EqBandControl;
using slivver::testing::pump;

/** An editor on a screen that only ever paints the areas repaint requests reached. */
class PartialScreen
{
public:
    explicit PartialScreen (SlivverAudioProcessorEditor& e)
        : editor (e)
    {
        editor.stopTimer(); // the test ticks it
        editor.setTopLeftPosition (0, 0);
        host.setBounds (editor.getLocalBounds());
        host.addAndMakeVisible (editor);
        host.setVisible (true);
        recorder = &slivver::testing::recordRepaints (host);
        screen = editor.createComponentSnapshot (editor.getLocalBounds());
    }

    ~PartialScreen()
    {
        host.removeChildComponent (&editor);
        host.setCachedComponentImage (nullptr);
    }

    /** Paints every area requested since the last call, all at once and clipped to
        them, as a window's peer does. Returns the number of pixels painted. */
    std::int64_t paintRequested()
    {
        juce::RectangleList<int> dirty;

        for (const auto& area : recorder->areas)
            dirty.add (area.getIntersection (editor.getLocalBounds()));

        recorder->areas.clear();

        if (dirty.isEmpty())
            return 0;

        std::int64_t pixels = 0;

        for (const auto& r : dirty)
        {
            screen.clear (r);
            pixels += (std::int64_t) r.getWidth() * r.getHeight();
        }

        juce::Graphics g (screen);
        g.reduceClipRegion (dirty);
        editor.paintEntireComponent (g, true);
        return pixels;
    }

    /** One timer tick, then the paint it asked for. Returns the pixels painted. */
    std::int64_t tick()
    {
        paintRequested();
        editor.timerCallback();
        return paintRequested();
    }

    /** Pixels where the screen differs from a fresh full paint, and their bounds. */
    int differences (juce::Rectangle<int>& where, juce::String& first)
    {
        paintRequested();
        const auto fresh = editor.createComponentSnapshot (editor.getLocalBounds());
        const juce::Image::BitmapData a (screen, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (fresh, juce::Image::BitmapData::readOnly);
        int count = 0;
        where = {};

        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.getPixelColour (x, y) != b.getPixelColour (x, y))
                {
                    if (count++ == 0)
                        first = "(" + juce::String (x) + ", " + juce::String (y) + ") shows " +
                                a.getPixelColour (x, y).toDisplayString (true) + " instead of " +
                                b.getPixelColour (x, y).toDisplayString (true);

                    where =
                        where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
                }

        return count;
    }

    SlivverAudioProcessorEditor& editor;
    juce::Component host;
    slivver::testing::RepaintRecorder* recorder = nullptr;
    juce::Image screen;
};

enum class Page
{
    sources,
    mixer,
    eq
};

std::shared_ptr<juce::AudioBuffer<float>> drumLoop (double bpm, std::int64_t seed)
{
    return std::make_shared<juce::AudioBuffer<float>> (
        slivver::testing::synthesizeDrumPattern (bpm, 4.0, 48000.0, 2, seed));
}

juce::RangedAudioParameter* bandParameter (SlivverAudioProcessor& processor, int band, Band control)
{
    return processor.eqParameters[10 + band * slivver::layout::numEqBandControls + (int) control];
}

struct RepaintRegionsTest : ::testing::TestWithParam<Page>
{
    slivver::test::PlaybackRig rig{ 48000.0, 512, 2 };
    SlivverAudioProcessor& processor = *rig.processor;
    std::unique_ptr<SlivverAudioProcessorEditor> editor;
    std::unique_ptr<PartialScreen> screen;

    void SetUp() override
    {
        rig.prepare();
        rig.playHead.playing = true;
        rig.playHead.ppq = 0.0;

        // The second source has no tempo of its own: its beat grid follows the host's.
        slivver::test::addSource (processor, drumLoop (120.0, 1), 48000.0, 120.0);
        slivver::test::addSource (processor, drumLoop (100.0, 2), 48000.0, 0.0);

        // A dynamic band, so the curve moves with the sound.
        slivver::test::setParameter (bandParameter (processor, 3, Band::active), 1.0f);
        slivver::test::setParameter (bandParameter (processor, 3, Band::range), 9.0f);

        editor = std::make_unique<SlivverAudioProcessorEditor> (processor);
        editor->stopTimer();

        if (GetParam() == Page::mixer)
            editor->mixerPageButton.triggerClick();
        else if (GetParam() == Page::eq)
            editor->eqPageButton.triggerClick();

        pump();
        screen = std::make_unique<PartialScreen> (*editor);
    }

    void TearDown() override
    {
        screen.reset();
        editor.reset();
    }

    /** Audio for one tick (1600 samples at 48 kHz), as the host plays between ticks. */
    void playOneTick() { rig.runSamples (1600); }

    void expectScreenMatches (const juce::String& step)
    {
        juce::Rectangle<int> where;
        juce::String first;
        const int wrong = screen->differences (where, first);
        EXPECT_EQ (wrong, 0) << step << ": " << wrong << " pixels differ, within " << where.toString() << "; "
                             << first;
    }

    void ticks (int count, const juce::String& step, bool playing = false)
    {
        for (int i = 0; i < count; ++i)
        {
            if (playing)
                playOneTick();

            screen->tick();
            expectScreenMatches (step + " tick " + juce::String (i + 1));
        }
    }
};

TEST_P (RepaintRegionsTest, TheScreenEqualsAFullPaintAfterEveryTick)
{
    ticks (4, "idle");

    rig.noteOn();
    ticks (40, "note held", true);

    rig.noteOff();
    ticks (12, "note released", true);

    rig.playHead.bpm = 97.5;
    ticks (2, "tempo change", true);

    rig.noteOn();
    ticks (8, "note held at the new tempo", true);

    // Host automation while the note plays: master volume, a band's gain, a source's region.
    slivver::test::setParameter (processor.masterVolumeParameter, -7.5f);
    slivver::test::setParameter (bandParameter (processor, 3, Band::gain), 18.0f);
    slivver::test::setParameter (bandParameter (processor, 0, Band::frequency), 30.0f);
    ticks (3, "parameters moved by the host", true);

    rig.noteOff();
    ticks (3, "released again", true);

    slivver::test::addSource (processor, drumLoop (90.0, 3), 48000.0, 90.0);
    ticks (3, "source added");

    processor.removeSource (0);
    ticks (3, "source removed");
}

INSTANTIATE_TEST_SUITE_P (Pages, RepaintRegionsTest, ::testing::Values (Page::sources, Page::mixer, Page::eq),
                          [] (const auto& info) {
                              return info.param == Page::sources ? "Sources"
                                     : info.param == Page::mixer ? "Mixer"
                                                                 : "Eq";
                          });

TEST (RepaintRegionsAtRest, ASourcesPageTickRepaintsOnlyThePulseBar)
{
    SlivverAudioProcessor processor;
    slivver::test::addSource (processor, drumLoop (120.0, 1), 48000.0, 120.0);
    slivver::test::addSource (processor, drumLoop (100.0, 2), 48000.0, 100.0);
    SlivverAudioProcessorEditor editor (processor);
    PartialScreen screen (editor);

    // The first ticks settle what the rows and the strip last showed.
    for (int i = 0; i < 3; ++i)
        screen.tick();

    const auto pulse = editorLiveRegions (editor.getWidth(), editor.getHeight()).pulseBar;

    const std::int64_t pulseArea = pulse.getWidth() * pulse.getHeight();
    std::int64_t largest = 0;

    for (int i = 0; i < 5; ++i)
        largest = std::max (largest, screen.tick());

    EXPECT_GT (largest, 0);
    EXPECT_LE (largest, pulseArea);
    std::cout << "one tick at rest repaints " << largest << " of " << editor.getWidth() * editor.getHeight()
              << " pixels (pulse bar " << pulse.toString() << ")\n";
}
} // namespace
