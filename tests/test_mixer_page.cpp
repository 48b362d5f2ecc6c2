/*
 * Drives the editor's mixer page through the editor and processor that EditorFixture provides.
 * Sources are appended straight into the processor, and refreshSourceRows is called so the editor
 * rebuilds its strips. The tests then check titles, colours, parameter binding, bounds and
 * scrolling. Meter behaviour is tested by writing buckets straight into the processor's
 * analysis-tap ring and calling timerCallback by hand, so each test controls exactly how many
 * ticks run and what history they see. The repaint test attaches recorders to each strip and the
 * monitor to see which areas a tick invalidates.
 */
#include <gtest/gtest.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "support/EditorFixture.h"
#include "support/PlaybackHarness.h"
#include "support/RepaintRecorder.h"
#include "ui/Palette.h"

#include <cmath>

// The editor's mixer page: the master strip and the monitor it is built with, one
// source strip per source rebuilt with the source list, their layout and scrolling,
// and the meter update the timer runs while the page is shown.

namespace
{
using slivver::testing::EditorFixture;
using slivver::testing::recordRepaints;
using Control = SlivverAudioProcessor::SourceControl;

// Sources added through these helpers do not reach the editor until refreshSourceRows runs;
// addSources calls it once after appending all of them.
struct MixerPageTest : EditorFixture
{
    /** Appends a source with a parameter slot, as the loader would. */
    void addSource (const juce::String& fileName, int colourIndex = 0)
    {
        // The file name under this path becomes the strip subtitle without its extension, for
        // example "bass line.aiff" shows as "bass line".
        SlivverAudioProcessor::SourceData settings;
        settings.path = "/tmp/mixer-page/" + fileName;
        settings.colourIndex = colourIndex;
        // Each source is 4800 samples of a 220 Hz sine at 48 kHz, so a tenth of a second of audio.
        slivver::test::addSource (processor, slivver::test::makeSineAudio (220.0, 48000.0, 4800), 48000.0,
                                  120.0, settings);
    }

    void addSources (int count)
    {
        // Source i gets colour index i, so in the cases used here loopN is painted with source
        // colour N - 1.
        for (int i = 0; i < count; ++i)
            addSource ("loop" + juce::String (i + 1) + ".wav", i);
        editor->refreshSourceRows();
    }

    // Meters only update while this page is shown, so meter tests must click this button before
    // ticking.
    void showMixerPage() { click (editor->mixerPageButton); }

    /** Writes `count` buckets of the given peak and colour code into the monitor history. */
    void writeBuckets (int count, float peak, std::uint8_t code)
    {
        // The ring holds 256 entries, and the write index grows without wrapping; only the slot is
        // taken modulo 256. Starting at index 250 with count 10, this fills slots 250..255 and
        // 0..3 and leaves the index at 260.
        auto& taps = processor.analysisTaps;
        auto written = taps.monitorWriteIndex.load();

        for (int k = 0; k < count; ++k, ++written)
        {
            taps.monitorPeaks[(size_t) (written % 256)].store (peak);
            taps.monitorColours[(size_t) (written % 256)].store (code);
        }

        // The index is published after all peaks and codes are stored, so a reader taking the
        // index sees complete buckets.
        taps.monitorWriteIndex.store (written);
    }

    // Parameters hold a normalised 0..1 value; this maps it back to dB so it can be compared with
    // fader positions.
    static float valueOf (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }
};

TEST_F (MixerPageTest, MasterStripAndMonitorComeWithTheEditor)
{
    auto* master = editor->masterStrip.get();
    ASSERT_NE (master, nullptr);
    EXPECT_EQ (master->getParentComponent(), editor.get());
    EXPECT_EQ (master->title, "MASTER");
    EXPECT_EQ (master->subtitle, "OUTPUT");
    EXPECT_EQ (master->colour, Palette::accent);
    EXPECT_TRUE (master->isMaster);
    EXPECT_EQ (master->fader.getName(), "Master Volume");
    EXPECT_FALSE (master->isVisible()); // the sources page is shown first
    EXPECT_EQ (master->getBounds(), juce::Rectangle<int> (43, 206, 136, 239));

    auto& volume = *processor.masterVolumeParameter;
    // The parameter is set in normalised form, and the fader must follow synchronously without any
    // timer tick.
    volume.setValueNotifyingHost (volume.convertTo0to1 (-42.0f));
    EXPECT_NEAR (master->fader.getValue(), -42.0, 1.0e-4);
    master->fader.setValue (7.5, juce::sendNotificationSync);
    EXPECT_NEAR (volume.get(), 7.5f, 1.0e-4f);

    auto* monitor = editor->mixerMonitor.get();
    ASSERT_NE (monitor, nullptr);
    EXPECT_EQ (monitor->getName(), "Mix Bus Monitor");
    EXPECT_EQ (monitor->getParentComponent(), &editor->mixerContent);
    // The master strip exists from the start, but source strips are only built for sources, and
    // none are loaded yet.
    EXPECT_TRUE (editor->mixerStrips.empty());

    showMixerPage();
    EXPECT_TRUE (master->isVisible());
    EXPECT_TRUE (editor->mixerViewport.isVisible());
    EXPECT_TRUE (monitor->isVisible());
    EXPECT_EQ (editor->mixerViewport.getViewedComponent(), &editor->mixerContent);
}

// Strip titles number sources by list position with two digits, subtitles drop the file extension,
// and colours take the colour index modulo 8.
TEST_F (MixerPageTest, OneStripPerSourceInListOrder)
{
    addSource ("kick.wav", 0);
    addSource ("bass line.aiff", 3);
    addSource ("pad.flac", 13); // 13 % 8 = 5
    editor->refreshSourceRows();

    struct Expected
    {
        const char *title, *subtitle, *faderName;
        juce::Colour colour;
    };
    const Expected expected[] = {
        { "SOURCE 01", "kick", "SOURCE 01 Gain", Palette::sourceColours[0] },
        { "SOURCE 02", "bass line", "SOURCE 02 Gain", Palette::sourceColours[3] },
        { "SOURCE 03", "pad", "SOURCE 03 Gain", Palette::sourceColours[5] },
    };

    ASSERT_EQ (editor->mixerStrips.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto& strip = *editor->mixerStrips[i];
        EXPECT_EQ (strip.title, expected[i].title);
        EXPECT_EQ (strip.subtitle, expected[i].subtitle);
        EXPECT_EQ (strip.fader.getName(), expected[i].faderName);
        EXPECT_EQ (strip.colour, expected[i].colour);
        EXPECT_FALSE (strip.isMaster);
        EXPECT_EQ (strip.fader.getMinimum(), -24.0);
        EXPECT_EQ (strip.getParentComponent(), &editor->mixerContent);
        // Strips are the first children of the content component, in source order, with the
        // monitor after them.
        EXPECT_EQ (editor->mixerContent.getChildComponent ((int) i), &strip);

        // Bound to its own slot's gain, both ways.
        auto& gain = *processor.sourceParameters[i][(int) Control::gain];
        // Each slot gets a different level (-3, -6, -9 dB), so a strip bound to the wrong slot
        // would show the wrong value.
        gain.setValueNotifyingHost (gain.convertTo0to1 (-3.0f * (float) (i + 1)));
        EXPECT_NEAR (strip.fader.getValue(), -3.0 * (double) (i + 1), 1.0e-4);
        strip.fader.setValue (1.0 + (double) i, juce::sendNotificationSync);
        EXPECT_NEAR (valueOf (gain), 1.0 + (double) i, 1.0e-4);
        // The fader change must reach the processor's own per-source gain as well as the
        // parameter.
        EXPECT_NEAR (processor.getSource ((int) i).gainDb, 1.0 + (double) i, 1.0e-4);
    }

    // The monitor follows the strips.
    EXPECT_EQ (editor->mixerContent.getNumChildComponents(), 4);
    EXPECT_EQ (editor->mixerContent.getChildComponent (3), editor->mixerMonitor.get());
}

TEST_F (MixerPageTest, RemovingASourceRebuildsTheOthersOnTheirOwnParameters)
{
    addSources (3);
    auto& slot2 = *processor.sourceParameters[2][(int) Control::gain];
    auto& slot1 = *processor.sourceParameters[1][(int) Control::gain];
    // Slot 2 is set before the removal, so its rebuilt strip must pick the value up from the
    // parameter rather than start fresh.
    slot2.setValueNotifyingHost (slot2.convertTo0to1 (-5.0f));

    {
        // Both lists are erased at the same position under the sources lock, so they stay parallel
        // while the editor reads them.
        const juce::ScopedLock lock (processor.sourcesLock);
        processor.sources.erase (processor.sources.begin() + 1);
        processor.loadedSources.erase (processor.loadedSources.begin() + 1);
    }
    editor->refreshSourceRows();

    ASSERT_EQ (editor->mixerStrips.size(), 2u);
    EXPECT_EQ (editor->mixerStrips[0]->subtitle, "loop1");
    EXPECT_EQ (editor->mixerStrips[1]->title, "SOURCE 02");
    EXPECT_EQ (editor->mixerStrips[1]->subtitle, "loop3");
    EXPECT_EQ (editor->mixerStrips[1]->colour, Palette::sourceColours[2]);

    // The former third source keeps its slot (2) and its gain; its fader moves that
    // slot's gain only.
    EXPECT_NEAR (editor->mixerStrips[1]->fader.getValue(), -5.0, 1.0e-4);
    // Slot 1 belonged to the removed source; recording it shows that the rebuilt strip does not
    // write to the slot at its new list position.
    const float before = valueOf (slot1);
    editor->mixerStrips[1]->fader.setValue (-9.0, juce::sendNotificationSync);
    EXPECT_NEAR (valueOf (slot2), -9.0f, 1.0e-4f);
    EXPECT_EQ (valueOf (slot1), before);
    // Two strips plus the monitor; the removed source's strip is gone from the content.
    EXPECT_EQ (editor->mixerContent.getNumChildComponents(), 3);
}

TEST_F (MixerPageTest, SourceWithoutSlotGetsNoStrip)
{
    addSources (2);
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        // A parameterSlot of -1 marks a source with no parameters, and the editor builds no strip
        // for it.
        processor.sources[0].parameterSlot = -1;
    }
    editor->refreshSourceRows();

    ASSERT_EQ (editor->mixerStrips.size(), 1u);
    // The remaining strip is still titled by its list position (second), not by how many strips
    // were built.
    EXPECT_EQ (editor->mixerStrips[0]->title, "SOURCE 02");
}

struct LayoutCase
{
    int sources;
    int contentWidth;
    juce::Rectangle<int> monitor;
};

// Strips are 126 wide on a 134 pitch from x 8, and the monitor follows at least 230 wide, with 8
// of margin at the end. Ten sources give 8 + 1340 = 1348 for the monitor and 1348 + 230 + 8 = 1586
// content width. With no sources, 8 + 230 + 8 is narrower than the 605 viewport, so the content
// fills the viewport and the monitor stretches to 605 - 16 = 589.
TEST_F (MixerPageTest, StripsAndMonitorLayOutInTheViewport)
{
    // A window 833 wide gives a mixer viewport 833 - 228 = 605 wide and 620 - 375 high.
    const LayoutCase cases[] = {
        { 0, 605, { 8, 2, 589, 232 } },
        { 10, 1586, { 1348, 2, 230, 232 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sources);
        // addSources appends, so the cases run cumulatively: the second case adds ten to the first
        // case's none.
        addSources (c.sources);
        // Resizing after adding the sources runs the layout with the strips already present.
        editor->setSize (833, 620);
        ASSERT_EQ (editor->mixerViewport.getBounds(), juce::Rectangle<int> (185, 206, 605, 245));

        EXPECT_EQ (editor->mixerContent.getWidth(), c.contentWidth);
        EXPECT_EQ (editor->mixerContent.getHeight(), 245);
        EXPECT_EQ (editor->mixerMonitor->getBounds(), c.monitor);
        ASSERT_EQ ((int) editor->mixerStrips.size(), c.sources);

        for (int i = 0; i < c.sources; ++i)
            EXPECT_EQ (editor->mixerStrips[(size_t) i]->getBounds(),
                       juce::Rectangle<int> (8 + 134 * i, 2, 126, 232));
    }
}

TEST_F (MixerPageTest, ThirtyTwoStripsScrollSideways)
{
    addSources (32);
    showMixerPage();
    ASSERT_EQ (editor->mixerStrips.size(), 32u);

    auto& viewport = editor->mixerViewport;
    // The same layout rule as above: 8 + 134 * 32 + 230 + 8 = 4534, far wider than the 605
    // viewport.
    EXPECT_EQ (editor->mixerContent.getWidth(), 134 * 32 + 238 + 8);
    EXPECT_TRUE (viewport.getHorizontalScrollBar().isVisible());
    // The content is exactly as high as the viewport (245), so only the horizontal bar appears.
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());

    // Asking for an x at the content's full width scrolls the view to the right end, where the
    // monitor and the last strip sit.
    viewport.setViewPosition (editor->mixerContent.getWidth(), 0);
    const auto visible = viewport.getViewArea();
    EXPECT_TRUE (visible.contains (editor->mixerMonitor->getBounds().getCentre()));
    EXPECT_TRUE (visible.intersects (editor->mixerStrips[31]->getBounds()));
    EXPECT_FALSE (visible.intersects (editor->mixerStrips[0]->getBounds()));
}

TEST_F (MixerPageTest, MeterUpdateCopiesTheHistoryNewestLast)
{
    showMixerPage();
    auto& monitor = *editor->mixerMonitor;

    // Nothing written yet: silence without colour.
    editor->timerCallback();
    for (int j = 0; j < 256; ++j)
    {
        EXPECT_EQ (monitor.peaks[j], 0.0f);
        EXPECT_EQ (monitor.colourCodes[j], 255);
    }
    EXPECT_EQ (monitor.playingIndex, -1);
    EXPECT_EQ (monitor.recentPeak, 0.0f);

    // Ten buckets written: they fill entries 246..255, the newest last.
    for (int k = 0; k < 10; ++k)
        writeBuckets (1, 0.01f * (float) (k + 1), (std::uint8_t) k);
    editor->timerCallback();
    EXPECT_EQ (monitor.peaks[245], 0.0f);
    EXPECT_EQ (monitor.colourCodes[245], 255);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_FLOAT_EQ (monitor.peaks[246 + k], 0.01f * (float) (k + 1));
        EXPECT_EQ (monitor.colourCodes[246 + k], k);
    }

    // After the ring wrapped, entry 255 is still the newest bucket.
    writeBuckets (300, 0.2f, 1);
    writeBuckets (1, 0.7f, 6);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (monitor.peaks[255], 0.7f);
    EXPECT_EQ (monitor.colourCodes[255], 6);
    EXPECT_FLOAT_EQ (monitor.peaks[0], 0.2f);
    // The history is copied regardless, but the level readouts stay 0 while notesHeld is false.
    EXPECT_EQ (monitor.recentPeak, 0.0f); // no note held: no level
    EXPECT_EQ (editor->outputPeak, 0.0f);

    processor.notesHeld.store (true);
    processor.playingSourceIndex.store (4);
    // With notes held, the level is taken from the newest bucket (0.7), and the playing index is
    // passed through as stored; no source 4 exists in this test.
    editor->timerCallback();
    EXPECT_FLOAT_EQ (monitor.recentPeak, 0.7f);
    EXPECT_FLOAT_EQ (editor->outputPeak, 0.7f);
    EXPECT_EQ (monitor.playingIndex, 4);
}

struct FallCase
{
    int ticks;
    float level;
};

TEST_F (MixerPageTest, MetersJumpUpAndFallTwentyTwoPercentPerTick)
{
    addSources (2);
    showMixerPage();
    auto& master = *editor->masterStrip;
    auto& playingStrip = *editor->mixerStrips[1];
    auto& quietStrip = *editor->mixerStrips[0];

    processor.notesHeld.store (true);
    processor.playingSourceIndex.store (1);
    // Every bucket is 1.5, and the meters show it clamped to 1. Only the strip at
    // playingSourceIndex and the master receive the level.
    writeBuckets (256, 1.5f, 1); // louder than full scale: clamped to 1
    editor->timerCallback();
    EXPECT_EQ (master.meterLevel, 1.0f);
    EXPECT_EQ (playingStrip.meterLevel, 1.0f);
    EXPECT_EQ (quietStrip.meterLevel, 0.0f); // never received a level

    // The sound stops: each tick keeps 78%, until a step would be 0.002 or less.
    processor.notesHeld.store (false);
    // Each tick multiplies the level by 0.78, so 0.78^2 = 0.6084 and 0.78^19 = 0.0089083. Tick 19
    // drops by 0.0025, but tick 20 would drop by 0.0089083 * 0.22 = 0.00196, which is not over
    // 0.002, so the level holds at 0.0089083 from tick 19 onward.
    const FallCase table[] = {
        { 1, 0.78f },       { 2, 0.6084f },     { 5, 0.288717f },   { 10, 0.083358f },
        { 18, 0.0114210f }, { 19, 0.0089083f }, { 20, 0.0089083f }, { 40, 0.0089083f }
    };
    int done = 0;

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.ticks);
        // done carries over between rows, so each row's tick count is cumulative and not extra.
        for (; done < c.ticks; ++done)
            editor->timerCallback();

        EXPECT_NEAR (master.meterLevel, c.level, 2.0e-6f);
        EXPECT_NEAR (playingStrip.meterLevel, c.level, 2.0e-6f);
        EXPECT_EQ (quietStrip.meterLevel, 0.0f);
    }

    // A rising level jumps straight up.
    processor.notesHeld.store (true);
    // The newest bucket is 0.5, and a level above the falling meter replaces it at once with no
    // smoothing.
    writeBuckets (12, 0.5f, 1);
    editor->timerCallback();
    EXPECT_EQ (master.meterLevel, 0.5f);
}

TEST_F (MixerPageTest, MetersRestWhileAnotherPageIsShown)
{
    addSources (1);
    processor.notesHeld.store (true);
    processor.playingSourceIndex.store (0);
    writeBuckets (256, 0.9f, 0);

    // The sources page is still shown, so the tick leaves both the master meter and the output
    // peak at 0 despite a held note and full buckets.
    editor->timerCallback();
    EXPECT_EQ (editor->masterStrip->meterLevel, 0.0f);
    EXPECT_EQ (editor->outputPeak, 0.0f);

    showMixerPage();
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->masterStrip->meterLevel, 0.9f);

    // Switching away keeps the level where it was.
    click (editor->eqPageButton);
    processor.notesHeld.store (false);
    // Two ticks with the note released would decay the meter to 0.9 * 0.78^2 if it were updating;
    // the level staying at 0.9 shows it is frozen.
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->masterStrip->meterLevel, 0.9f);
}

TEST_F (MixerPageTest, TickRepaintsOnlyMovingMeterColumnsAndTheMonitor)
{
    addSources (3);
    showMixerPage();

    auto& masterRecorder = recordRepaints (*editor->masterStrip);
    auto& monitorRecorder = recordRepaints (*editor->mixerMonitor);
    std::vector<slivver::testing::RepaintRecorder*> stripRecorders;
    for (auto& strip : editor->mixerStrips)
        stripRecorders.push_back (&recordRepaints (*strip));

    processor.notesHeld.store (true);
    processor.playingSourceIndex.store (2);
    writeBuckets (256, 0.6f, 2);
    // Only source 2 plays, so only its strip and the master have a meter that moves on this tick.
    editor->timerCallback();

    const auto& m = *editor->masterStrip;
    ASSERT_EQ (masterRecorder.areas.size(), 1u);
    // The meter column is 18 wide starting 27 from the right edge and 73 from the top, and stops
    // 72 from the bottom; on a 232-high strip that is 232 - 145 = 87 tall.
    EXPECT_EQ (masterRecorder.areas[0],
               juce::Rectangle<int> (m.getWidth() - 27, 73, 18, m.getHeight() - 145));
    // Strips 0 and 1 stay at level 0, so they request no repaint at all.
    EXPECT_TRUE (stripRecorders[0]->areas.empty());
    EXPECT_TRUE (stripRecorders[1]->areas.empty());
    ASSERT_EQ (stripRecorders[2]->areas.size(), 1u);
    EXPECT_EQ (stripRecorders[2]->areas[0], juce::Rectangle<int> (99, 73, 18, 232 - 145));
    // The monitor repaints its columns, all of which changed, and its value line.
    const auto& monitor = *editor->mixerMonitor;
    juce::RectangleList<int> monitorAreas;
    for (const auto& area : monitorRecorder.areas)
        monitorAreas.add (area);
    EXPECT_TRUE (monitor.getLocalBounds().contains (monitorAreas.getBounds()));
    // The middle row and last column are worked out from the monitor's size the same way the
    // checks expect the monitor to lay out its well. Columns are 3 pixels apart, starting at x 20.
    const int middle = 84 + (std::max (monitor.getHeight(), 203) - 163) / 2;
    const int lastColumn = (monitor.getWidth() - 43) / 3 * 3; // one column every 3 pixels of the well
    EXPECT_TRUE (monitorAreas.containsRectangle ({ 20, middle - 2, lastColumn + 2, 4 }));
    // The top rows of the well lie above every 0.6 bar, so a repaint there would be wasted.
    EXPECT_FALSE (monitorAreas.intersectsRectangle ({ 20, 84, lastColumn + 2, 2 })); // above the bars
    // The band 36 to 16 pixels above the monitor's bottom edge is the value line, which is
    // repainted when the level changes.
    EXPECT_TRUE (monitorAreas.containsRectangle ({ 0, monitor.getHeight() - 36, monitor.getWidth(), 20 }));
    const auto monitorRepaints = monitorRecorder.areas.size();

    // A steady level moves no meter and no monitor column: nothing is repainted.
    editor->timerCallback();
    EXPECT_EQ (masterRecorder.areas.size(), 1u);
    EXPECT_EQ (stripRecorders[2]->areas.size(), 1u);
    EXPECT_EQ (monitorRecorder.areas.size(), monitorRepaints);

    // Clears the cached image of every component a recorder was attached to before the fixture
    // tears the editor down.
    for (auto& strip : editor->mixerStrips)
        strip->setCachedComponentImage (nullptr);
    editor->masterStrip->setCachedComponentImage (nullptr);
    editor->mixerMonitor->setCachedComponentImage (nullptr);
}
} // namespace
