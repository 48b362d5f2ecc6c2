// One full window paint at the largest editor size, software renderer, with the output
// strip full of loud peaks. Budget: a quarter of a 30 Hz frame (8 ms) per paint.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "engine/SlivverAudioProcessor.h"
#include "ui/EditorPainter.h"
#include "ui/EmbeddedResources.h"
#include "ui/VectorLogo.h"

#include <cmath>

namespace
{
// Gives every monitor bucket a peak between 0.5 and 1.0 and a colour index that steps every 16
// buckets and wraps after 8, so the strip draws loud, varied peaks; bucket 40, for example, gets
// colour (40 / 16) % 8 = 2.
void fillMonitorWithPeaks (SlivverAudioProcessor& processor)
{
    auto& taps = processor.analysisTaps;

    for (int i = 0; i < slivver::OutputAnalysisTaps::numMonitorBuckets; ++i)
    {
        taps.monitorPeaks[(size_t) i].store (0.5f + 0.5f * std::abs (std::sin ((float) i * 0.37f)));
        taps.monitorColours[(size_t) i].store ((std::uint8_t) ((i / 16) % 8));
    }

    taps.monitorWriteIndex.store (100000);
    processor.notesHeld.store (true);
}

// Processor, logo and paint state are built once before the timed loop, so each iteration measures
// only paintEditor and one pixel read; the same image is painted over each time and never cleared.
void paintAtLargestSize (benchmark::State& benchState, EditorPage page)
{
    SlivverAudioProcessor processor;
    fillMonitorWithPeaks (processor);

    const auto vectorLogo = createVectorLogo();
    int logoSize = 0;
    const char* logoData = findEmbeddedResource ("LogoImage.png", logoSize);

    EditorPaintState state;
    state.width = 1500;
    state.height = 1250;
    state.page = page;
    state.sourceViewportBounds = { 210, 202, 1080, 828 }; // the layout's viewport at this size
    state.logoImage = juce::ImageFileFormat::loadFrom (logoData, (size_t) logoSize);
    state.vectorLogo = vectorLogo.get();

    juce::Image image (juce::Image::ARGB, state.width, state.height, true, juce::SoftwareImageType());
    float phase = 0.0f;

    for (auto _ : benchState)
    {
        // Advancing the phase by 0.2 per paint gives each timed paint a different animation phase.
        state.animationPhase = phase;
        phase += 0.2f;
        juce::Graphics g (image);
        paintEditor (g, state, processor);
        // Passing one pixel to DoNotOptimize keeps the paint's result in use by the benchmark.
        benchmark::DoNotOptimize (image.getPixelAt (700, 1030));
    }
}

void BM_PaintSourcesPage (benchmark::State& state)
{
    paintAtLargestSize (state, EditorPage::sources);
}

void BM_PaintInfoPage (benchmark::State& state)
{
    paintAtLargestSize (state, EditorPage::info);
}
} // namespace

// Nine repetitions with aggregates only report statistics of the per-paint time in milliseconds,
// to compare with the 8 ms budget.
BENCHMARK (BM_PaintSourcesPage)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (BM_PaintInfoPage)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);

int main (int argc, char** argv)
{
    return slivver::bench::runBenchmarksWithJuce (argc, argv);
}
