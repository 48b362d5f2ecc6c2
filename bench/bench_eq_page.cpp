// The EQ page at the largest editor size (1500 x 1250), software renderer: the editor's
// own paint with the graph of eight active bands (every filter type, dynamic ranges set)
// and a full spectrum, which includes the 257 response evaluations. Budget: a quarter of
// a 30 Hz frame (8 ms) per paint. Also times one spectrum analysis, which the timer runs
// on the same ticks.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EqGraphPainter.h"

#include <cmath>

namespace
{
using Band = SlivverAudioProcessor::EqBandControl;

void setBand (SlivverAudioProcessor& processor, int band, Band control, float value)
{
    auto* parameter = processor.eqParameters[10 + band * 6 + (int) control];
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Eight active bands spread over the spectrum, with every type and some dynamic ranges. */
void activateEightBands (SlivverAudioProcessor& processor)
{
    const float frequencies[] = { 60.0f, 180.0f, 450.0f, 1000.0f, 2200.0f, 4500.0f, 9000.0f, 15000.0f };
    const int types[] = { 1, 3, 0, 5, 0, 0, 4, 2 };
    const float gains[] = { 0.0f, 4.0f, -6.0f, 0.0f, 5.0f, -3.0f, 6.0f, 0.0f };
    const float ranges[] = { 0.0f, 6.0f, -4.0f, 0.0f, 8.0f, -10.0f, 3.0f, 0.0f };

    for (int b = 0; b < 8; ++b)
    {
        setBand (processor, b, Band::active, 1.0f);
        setBand (processor, b, Band::type, (float) types[b]);
        setBand (processor, b, Band::frequency, frequencies[b]);
        setBand (processor, b, Band::gain, gains[b]);
        setBand (processor, b, Band::range, ranges[b]);
    }
}

/** A loud, sloping, jagged spectrum so every point of the path is inside the graph. */
void fillSpectrum (SlivverAudioProcessorEditor& editor)
{
    for (size_t l = 0; l < editor.spectrumDb.size(); ++l)
        editor.spectrumDb[l] = -12.0f - 0.12f * (float) l + 9.0f * std::sin ((float) l * 0.7f);
}

/** A noisy tone in the spectrum ring, as if the engine had been playing for a while. */
void fillSpectrumRing (SlivverAudioProcessor& processor)
{
    auto& taps = processor.analysisTaps;
    juce::Random random (3);

    for (int i = 0; i < slivver::OutputAnalysisTaps::spectrumSize; ++i)
        taps.spectrumFifo[(size_t) i].store (0.5f * std::sin ((float) i * 0.11f) + 0.2f * random.nextFloat());

    taps.spectrumWriteCount.store (1000000);
}

struct EqPage
{
    EqPage()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        activateEightBands (processor);
        editor.setSize (1500, 1250);
        editor.eqPageButton.setToggleState (true, juce::dontSendNotification);
        editor.showEqPage = true;
        editor.updatePageVisibility();
        editor.resized();
        editor.selectEqBand (4);
        fillSpectrum (editor);
        fillSpectrumRing (processor);
    }

    SlivverAudioProcessor processor;
    SlivverAudioProcessorEditor editor{ processor };
};

void BM_PaintEqPage (benchmark::State& state)
{
    EqPage page;
    juce::Image image (juce::Image::ARGB, 1500, 1250, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        page.editor.animationPhase += 0.05f;
        juce::Graphics g (image);
        page.editor.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (700, 500));
    }
}

/** The same paint with the child controls (type box, sliders, buttons) drawn over it, as
    the window shows it. */
void BM_PaintEqPageWithControls (benchmark::State& state)
{
    EqPage page;
    juce::Image image (juce::Image::ARGB, 1500, 1250, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        page.editor.animationPhase += 0.05f;
        juce::Graphics g (image);
        page.editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (700, 500));
    }
}

/** The graph alone, to tell its share of the page from the window around it. */
void BM_PaintEqGraphOnly (benchmark::State& state)
{
    EqPage page;
    juce::Image image (juce::Image::ARGB, 1500, 1250, true, juce::SoftwareImageType());
    EqGraphState graph;
    graph.geometry = EqGraphGeometry::forEditorSize (1500, 1250);
    graph.spectrumDb = page.editor.spectrumDb.data();
    graph.selectedEqBand = 4;

    for (auto _ : state)
    {
        graph.animationPhase += 0.05f;
        juce::Graphics g (image);
        EqGraphPainter (g, graph, page.processor).paint();
        benchmark::DoNotOptimize (image.getPixelAt (700, 500));
    }
}

/** The 257 response evaluations on their own. */
void BM_ResponseCurve (benchmark::State& state)
{
    EqPage page;

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < 257; ++i)
            sum += page.processor.getEqMagnitudeAt (std::exp ((float) i / 256.0f * 6.50229f + 3.4011974f));
        benchmark::DoNotOptimize (sum);
    }
}

void BM_AnalyseSpectrum (benchmark::State& state)
{
    EqPage page;

    for (auto _ : state)
    {
        page.editor.updateOutputSpectrum();
        benchmark::DoNotOptimize (page.editor.spectrumDb[200]);
    }
}
} // namespace

BENCHMARK (BM_PaintEqPage)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (BM_PaintEqPageWithControls)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (9)
    ->ReportAggregatesOnly (true);
BENCHMARK (BM_PaintEqGraphOnly)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (BM_ResponseCurve)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (BM_AnalyseSpectrum)->Unit (benchmark::kMillisecond)->Repetitions (9)->ReportAggregatesOnly (true);

int main (int argc, char** argv)
{
    return slivver::bench::runBenchmarksWithJuce (argc, argv);
}
