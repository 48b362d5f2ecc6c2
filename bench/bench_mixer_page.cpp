// The mixer page with 32 source strips at the largest window size (1500 x 1250), while
// sound plays: every step renders a thirtieth of a second of audio with a note held,
// runs one editor timer tick (the meter update) and paints the whole window with the
// software renderer. Budget: at most 8 ms per paint (a quarter of a 30 Hz frame), and a
// tick repaints only the moving meter columns and the monitor.
//
// Reported per run of 100 ticks:
//   paint_median_ms     median wall time of one full-window paint
//   paint_median_cpu_ms the same in CPU time of the painting thread
//   first_paint_ms      wall time of the first paint, which also fills the strips' caches
//   meter_px_per_tick   pixels the meter update asked to repaint (strips and monitor)
//   moving_meters       strips whose meter moved, per tick
//   whole_window_repaints_per_tick  the timer's own repaint of the whole window (every tick)

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "support/PlaybackHarness.h"
#include "support/RepaintRecorder.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
using slivver::testing::recordRepaints;
using slivver::testing::RepaintRecorder;

constexpr int ticksPerRun = 100;
constexpr double sampleRate = 48000.0;
constexpr int samplesPerTick = 1600; // 1/30 s at 48 kHz

/** CPU time of the calling thread in milliseconds: unlike wall time, it does not grow
    when other processes share the cores. */
double threadCpuMs()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

struct MixerPageRig
{
    slivver::test::PlaybackRig rig{ sampleRate, 512, 2 };
    std::unique_ptr<SlivverAudioProcessorEditor> editor;

    explicit MixerPageRig (int numSources)
    {
        for (int i = 0; i < numSources; ++i)
        {
            SlivverAudioProcessor::SourceData settings;
            settings.path = "/tmp/bench/loop" + juce::String (i + 1) + ".wav";
            settings.onsetPosition = 0.0;
            settings.colourIndex = i;
            slivver::test::addSource (
                *rig.processor,
                slivver::test::makeSineAudio (110.0 * (1 + i % 5), sampleRate, 96000, 2, 0.6f), sampleRate,
                120.0, settings);
        }

        rig.playHead.ppq = 0.0;
        rig.playHead.playing = true;
        rig.prepare();
        rig.noteOn();

        editor = std::make_unique<SlivverAudioProcessorEditor> (*rig.processor);
        editor->setSize (SlivverAudioProcessorEditor::maxWidth, SlivverAudioProcessorEditor::maxHeight);
        editor->setVisible (true); // as in a window, so that its repaint requests count
        editor->mixerPageButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    ~MixerPageRig() { editor.reset(); }

    /** A thirtieth of a second of sound, then one timer tick. */
    void tick()
    {
        rig.runSamples (samplesPerTick);
        rig.clearOutput();
        editor->timerCallback();
    }
};

void BM_MixerPagePaintWhilePlaying (benchmark::State& state)
{
    MixerPageRig page ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, page.editor->getWidth(), page.editor->getHeight(), true,
                       juce::SoftwareImageType());
    std::vector<double> paintMs, paintCpuMs;

    for (auto _ : state)
    {
        state.PauseTiming();
        page.tick();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        {
            juce::Graphics g (image);
            page.editor->paintEntireComponent (g, true);
        }
        paintCpuMs.push_back (threadCpuMs() - cpuStart);
        paintMs.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (image.getPixelAt (700, 500));
    }

    state.counters["first_paint_ms"] = paintMs.front(); // fills the strips' cached images
    state.counters["paint_median_ms"] = median (paintMs);
    state.counters["paint_median_cpu_ms"] = median (paintCpuMs);
}

void BM_MeterTicksWhilePlaying (benchmark::State& state)
{
    MixerPageRig page ((int) state.range (0));
    auto& editor = *page.editor;

    std::vector<RepaintRecorder*> meterRecorders{ &recordRepaints (*editor.masterStrip),
                                                  &recordRepaints (*editor.mixerMonitor) };
    for (auto& strip : editor.mixerStrips)
        meterRecorders.push_back (&recordRepaints (*strip));
    auto& windowRecorder = recordRepaints (editor);

    std::int64_t ticks = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        page.rig.runSamples (samplesPerTick);
        page.rig.clearOutput();
        state.ResumeTiming();

        editor.timerCallback();
        ++ticks;
    }

    std::int64_t meterPixels = 0, movingMeters = 0;
    for (auto* recorder : meterRecorders)
    {
        meterPixels += recorder->requestedPixels();
        if (&recorder->component != editor.mixerMonitor.get())
            movingMeters += (std::int64_t) recorder->areas.size();
    }

    state.counters["meter_px_per_tick"] = (double) meterPixels / (double) ticks;
    state.counters["moving_meters"] = (double) movingMeters / (double) ticks;
    const auto wholeWindow =
        std::count (windowRecorder.areas.begin(), windowRecorder.areas.end(), editor.getLocalBounds());
    state.counters["whole_window_repaints_per_tick"] = (double) wholeWindow / (double) ticks;
    state.counters["monitor_px"] =
        (double) editor.mixerMonitor->getWidth() * editor.mixerMonitor->getHeight();

    for (auto* recorder : meterRecorders)
        recorder->component.setCachedComponentImage (nullptr);
    editor.setCachedComponentImage (nullptr);
}
} // namespace

BENCHMARK (BM_MixerPagePaintWhilePlaying)
    ->Arg (32)
    ->Arg (2)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (ticksPerRun)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
BENCHMARK (BM_MeterTicksWhilePlaying)
    ->Arg (32)
    ->Arg (2)
    ->Unit (benchmark::kMicrosecond)
    ->Iterations (ticksPerRun)
    ->Repetitions (3)
    ->ReportAggregatesOnly (true);

int main (int argc, char** argv)
{
    return slivver::bench::runBenchmarksWithJuce (argc, argv);
}
