// The sources page as one 30 Hz tick repaints it: the whole editor window at its
// largest size (1500 x 1250) with 32 sources loaded, every fourth row unfolded (8 of
// them), the first source playing, software renderer. Budget: 8 ms per paint.
// The argument is the list's scroll position in pixels.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "support/SourceRowFixtures.h"

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/SlivverLookAndFeel.h"

#include <memory>

namespace
{
void paintSourcesPage (benchmark::State& benchState)
{
    SlivverAudioProcessor processor;
    slivver::testing::addSourceRecords (processor, (int) benchState.range (1));
    processor.notesHeld.store (true);
    processor.playingSourceIndex.store (0);
    processor.sliceStartFraction.store (0.4f);
    processor.sliceEndFraction.store (0.5f);
    processor.playheadFraction.store (0.45f);

    auto editor = std::make_unique<SlivverAudioProcessorEditor> (processor);
    editor->setSize (1500, 1250);

    for (size_t i = 0; i < editor->sourceRows.size(); i += 4)
        editor->sourceRows[i]->expandButton.onClick();

    editor->sourceViewport.setViewPosition (0, (int) benchState.range (0));

    juce::Image image (juce::Image::ARGB, 1500, 1250, true, juce::SoftwareImageType());
    int visibleRows = 0;
    const auto visible = editor->sourceViewport.getViewArea();
    for (auto& row : editor->sourceRows)
        visibleRows += row->getBounds().intersects (visible) ? 1 : 0;

    for (auto _ : benchState)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (700, 300));
    }

    benchState.counters["visibleRows"] = visibleRows;
    editor.reset();
}
/** One row of the largest window on its own, with its children (argument: unfolded);
    the painter alone when the second argument is 1. */
void paintOneRow (benchmark::State& benchState)
{
    SlivverAudioProcessor processor;
    slivver::testing::addSourceRecords (processor, 1);
    const bool unfolded = benchState.range (0) != 0;
    const bool painterOnly = benchState.range (1) != 0;

    SourceRowComponent row (processor);
    row.setLookAndFeel (&getGlobalLookAndFeel());
    row.update (0, processor.getSource (0), {});
    row.setExpanded (unfolded);
    row.setSize (1066, unfolded ? 298 : 100);

    juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : benchState)
    {
        juce::Graphics g (image);

        if (painterOnly)
            row.paint (g);
        else
            row.paintEntireComponent (g, true);

        benchmark::DoNotOptimize (image.getPixelAt (300, 50));
    }

    row.setLookAndFeel (nullptr);
}
} // namespace

BENCHMARK (paintOneRow)
    ->Name ("BM_PaintOneRow")
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Unit (benchmark::kMicrosecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

BENCHMARK (paintSourcesPage)
    ->Name ("BM_PaintSourcesPageWith32Rows")
    ->Args ({ 0, 32 })
    ->Args ({ 1500, 32 })
    ->Args ({ 0, 0 })
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (9)
    ->ReportAggregatesOnly (true);

int main (int argc, char** argv)
{
    return slivver::bench::runBenchmarksWithJuce (argc, argv);
}
