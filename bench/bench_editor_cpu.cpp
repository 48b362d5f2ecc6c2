// The editor's own cost on the message thread: its 30 Hz timer ticks plus the paints
// they ask for, painted as a window's peer does (only the requested areas, clipped to
// them, software renderer). Measured as thread CPU time per tick and reported as the
// share of one core over a second of ticks ("core_percent").
//
// Each page at the default and the largest size, at rest and while a note plays (a
// processor rendering the two demo loops between ticks and feeding the analysis taps;
// the rendering itself is not counted). "whole" repaints the whole editor every tick,
// as the editor did before it tracked changed regions; "regions" is the normal editor.
//
// Targets for "regions": at rest at most 1.5 % of a core at 760 x 620 and 3 % at
// 1500 x 1250; while playing at most 6 % and 12 %.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "support/PlaybackHarness.h"
#include "support/RepaintRecorder.h"

#include <ctime>
#include <memory>

namespace
{
constexpr int ticksPerSecond = 30;
constexpr int samplesPerTick = 1600; // 48 kHz / 30

double threadSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** A processor with the demo loops, playing from a host whose transport runs. */
struct DemoRig
{
    slivver::test::PlaybackRig rig{ 48000.0, 512, 2 };

    DemoRig()
    {
        rig.prepare();
        rig.playHead.playing = true;
        rig.playHead.ppq = 0.0;
        rig.processor->loadSourceFile (juce::File (SLIVVER_DEMO_DIR "/drums_120bpm.wav"));
        rig.processor->loadSourceFile (juce::File (SLIVVER_DEMO_DIR "/bass_100bpm.wav"));
    }
};

struct Config
{
    const char* page;
    int width, height;
    bool playing;
    bool whole;
};

void measureEditor (benchmark::State& state, Config config)
{
    DemoRig demo;
    auto& processor = *demo.rig.processor;
    SlivverAudioProcessorEditor editor (processor);
    editor.stopTimer();
    editor.repaintWholeEditorEveryTick = config.whole;
    editor.setBounds (0, 0, config.width, config.height);

    juce::Button* pageButton = juce::String (config.page) == "mixer" ? &editor.mixerPageButton
                               : juce::String (config.page) == "eq"  ? &editor.eqPageButton
                                                                     : nullptr;

    if (pageButton != nullptr)
    {
        pageButton->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    juce::Component host;
    host.setBounds (editor.getLocalBounds());
    host.addAndMakeVisible (editor);
    host.setVisible (true);
    auto& recorder = slivver::testing::recordRepaints (host);
    juce::Image screen (juce::Image::RGB, config.width, config.height, true, juce::SoftwareImageType());

    const auto paintRequested = [&]
    {
        juce::RectangleList<int> dirty;
        for (const auto& area : recorder.areas)
            dirty.add (area.getIntersection (editor.getLocalBounds()));
        recorder.areas.clear();

        if (dirty.isEmpty())
            return;

        juce::Graphics g (screen);
        g.reduceClipRegion (dirty);
        editor.paintEntireComponent (g, true);
    };

    recorder.areas.push_back (editor.getLocalBounds());
    paintRequested();

    if (config.playing)
        demo.rig.noteOn();

    // Settle the first ticks (rows and meters take their first values).
    for (int i = 0; i < 10; ++i)
    {
        demo.rig.runSamples (samplesPerTick);
        editor.timerCallback();
        paintRequested();
    }

    double total = 0.0;

    for (auto _ : state)
    {
        demo.rig.runSamples (samplesPerTick);

        const double start = threadSeconds();
        editor.timerCallback();
        paintRequested();
        const double seconds = threadSeconds() - start;

        total += seconds;
        state.SetIterationTime (seconds);
    }

    state.counters["core_percent"] = 100.0 * total / (double) state.iterations() * ticksPerSecond;

    host.removeChildComponent (&editor);
    host.setCachedComponentImage (nullptr);
}

void registerAll()
{
    static const char* const pages[] = { "sources", "mixer", "eq" };
    static const std::pair<int, int> sizes[] = { { 760, 620 }, { 1500, 1250 } };

    for (const auto* page : pages)
        for (const auto& [w, h] : sizes)
            for (const bool playing : { false, true })
                for (const bool whole : { true, false })
                {
                    const Config config{ page, w, h, playing, whole };
                    const auto name = juce::String ("EditorCpu/") + page + "/" + juce::String (w) + "x" +
                                      juce::String (h) + (playing ? "/playing" : "/rest") +
                                      (whole ? "/whole" : "/regions");
                    benchmark::RegisterBenchmark (name.toRawUTF8(), measureEditor, config)
                        ->UseManualTime()
                        ->Iterations (4 * ticksPerSecond)
                        ->Unit (benchmark::kMicrosecond);
                }
}
} // namespace

int main (int argc, char** argv)
{
    registerAll();
    return slivver::bench::runBenchmarksWithJuce (argc, argv);
}
