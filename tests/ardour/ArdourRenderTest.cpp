// Slivver in Ardour, driven by Ardour's own command-line tools: a session with the
// plug-in on a MIDI track (LV2 and VST3), the set-up restored from the state Ardour
// stores, one held note, the master bus exported, compared with slivver-render.

#include "AudioComparison.h"
#include "ArdourSession.h"
#include "HostPlayRender.h"
#include "engine/SlivverAudioProcessor.h"
#include "support/RenderProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace slivver::ardour;

namespace
{
const juce::File artefacts{ SLIVVER_ARTEFACTS_DIR };
const juce::File demo{ SLIVVER_DEMO_DIR };
const juce::File scripts{ SLIVVER_ARDOUR_SCRIPTS };
constexpr double sampleRate = 48000.0;
constexpr int beats = 16;

// Where the held note starts, in samples from the session's start. Ardour 7 runs
// the dummy backend in cycles of 1024 samples, starts a cycle 256 samples after the
// transport starts, and hands a plug-in with latency L its MIDI L samples early; the
// instrument acts on a note for the whole cycle that carries it, so the off-beat
// starts are chosen where such a cycle starts (L + 256 + 1024k), on a MIDI tick.
struct Case
{
    Format format;
    double tempo;
    int noteStart;
};

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    const auto& c = info.param;
    return (formatName (c.format) + "_" + juce::String ((int) c.tempo) + "bpm_" +
            (c.noteStart == 0 ? juce::String ("on_the_beat") : juce::String ("off_the_beat")))
        .toStdString();
}

// Ardour 7's cycles as the plug-in sees them (measured with the dummy backend at
// 48 kHz): the transport position is `latency` samples behind the MIDI the plug-in
// gets; cycles are 1024 samples long, and Ardour also ends one where the latency's
// pre-roll starts (-latency) and where the transport starts (0). Where the regular
// cycles fall depends on when the export began: most runs have them end at
// 256 + 1024k, but a busy machine can move them (`offset`).
struct ArdourCycles
{
    HostBlocks blocks;
    juce::int64 firstCycle = 0; // the transport position where the note's cycle starts
};

ArdourCycles ardourCycles (int noteStart, int latency, double tempo, int offset)
{
    const juce::int64 origin = 256 + offset;
    const juce::int64 preRoll = -latency;
    const auto cycleStart = [=] (juce::int64 transport)
    {
        auto start = origin + 1024 * (juce::int64) std::floor ((double) (transport - origin) / 1024.0);
        for (const juce::int64 split : { preRoll, juce::int64{ 0 } })
            if (split <= transport)
                start = std::max (start, split);
        return start;
    };

    ArdourCycles cycles;
    cycles.firstCycle = cycleStart (noteStart - latency);
    const auto transportAt = [first = cycles.firstCycle] (juce::int64 elapsed) { return first + elapsed; };
    cycles.blocks.length = [=] (juce::int64 elapsed)
    {
        const auto transport = transportAt (elapsed);
        auto next = cycleStart (transport) + 1024;
        for (const juce::int64 split : { preRoll, juce::int64{ 0 } })
            if (split > transport)
                next = std::min (next, split);
        return (int) (next - transport);
    };
    cycles.blocks.ppq = [=] (juce::int64 elapsed) -> std::optional<double>
    {
        const double beats = (double) transportAt (elapsed) * tempo / (60.0 * sampleRate);
        return std::round (beats * 1920.0) / 1920.0;
    };
    return cycles;
}

class ArdourRender : public testing::TestWithParam<Case>
{
protected:
    juce::File work{ juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("slivver_ardour_work_" + juce::Uuid().toString()) };

    void SetUp() override { ASSERT_TRUE (work.createDirectory().wasOk()); }
    // SLIVVER_KEEP_ARDOUR_WORK=1 keeps the sessions and renders for a look.
    void TearDown() override
    {
        if (std::getenv ("SLIVVER_KEEP_ARDOUR_WORK") != nullptr)
            std::cout << "kept " << work.getFullPathName() << "\n";
        else
            work.deleteRecursively();
    }
};

TEST_P (ArdourRender, ExportMatchesTheCommandLine)
{
    const auto& c = GetParam();
    const auto tools = Tools::find();
    ASSERT_TRUE (tools.installed()) << "Ardour 7's tools are not installed (./test.sh installs them)";

    PrivateHome home (artefacts.getChildFile ("VST3/Slivver.vst3"),
                      artefacts.getChildFile ("LV2/Slivver.lv2"));
    ASSERT_TRUE (home.ok());

    // The set-up and the command line's render of it.
    const auto setupFile = work.getChildFile ("setup.xml");
    const auto referenceFile = work.getChildFile ("reference.wav");
    const auto made =
        slivver::test::runRenderCommandHere ({ "--tempo",
                                               juce::String (c.tempo),
                                               "--rate",
                                               juce::String ((int) sampleRate),
                                               "--seed",
                                               "4242",
                                               "--chop",
                                               "1/8",
                                               "--pitch",
                                               "5",
                                               "--reverse",
                                               "30",
                                               "--repeat",
                                               "20",
                                               demo.getChildFile ("drums_120bpm.wav").getFullPathName(),
                                               demo.getChildFile ("bass_100bpm.wav").getFullPathName(),
                                               "--save-state",
                                               setupFile.getFullPathName(),
                                               "--out",
                                               referenceFile.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.err;
    const auto setup = juce::XmlDocument::parse (setupFile);
    ASSERT_NE (setup, nullptr);
    const auto state = stateBytes (*setup);

    // LV2: the set-up as a preset that Ardour loads into the plug-in. VST3: as the
    // plug-in's stored state in the session (see setVst3State).
    const bool viaPreset = c.format == Format::lv2;
    if (viaPreset)
    {
        ASSERT_TRUE (writeLv2Preset (home.folder(), "setup", state));
    }
    else
    {
        const auto scan = scanVst3 (tools, home.folder().getChildFile (".vst3/Slivver.vst3"));
        ASSERT_TRUE (scan.succeeded) << scan.output;
    }

    // Ardour finds a session's sources by its folder's name, which must be the session's.
    const auto sessionFolder = work.getChildFile ("slivver");
    const auto built = buildSession (tools, scripts.getChildFile ("build-session.lua"), sessionFolder,
                                     "slivver", c.format, sampleRate, c.tempo, viaPreset ? "setup" : "-");
    ASSERT_TRUE (built.succeeded) << built.output;
    juce::String error;
    if (!viaPreset)
    {
        ASSERT_TRUE (setVst3State (sessionFolder, "slivver", state, error)) << error;
    }

    // Ardour opens the session, restoring the plug-in, and stores it again itself.
    const auto resaved =
        resaveSession (tools, scripts.getChildFile ("resave-session.lua"), sessionFolder, "slivver");
    ASSERT_TRUE (resaved.succeeded) << resaved.output;

    const double samplesPerBeat = 60.0 * sampleRate / c.tempo;
    const double noteBeats = c.noteStart / samplesPerBeat;
    const auto endSample = (juce::int64) c.noteStart + (juce::int64) std::llround (beats * samplesPerBeat);
    ASSERT_TRUE (addHeldNote (sessionFolder, "slivver", noteBeats, beats, endSample, error)) << error;

    const auto exportedFile = work.getChildFile ("ardour.wav");
    const auto exported = exportSession (tools, sessionFolder, "slivver", sampleRate, exportedFile);
    ASSERT_TRUE (exported.succeeded) << exported.output;

    const auto host = readAudio (exportedFile);
    ASSERT_EQ (host.sampleRate, sampleRate);
    ASSERT_EQ (host.samples.getNumChannels(), 2);
    ASSERT_EQ (host.samples.getNumSamples(), endSample) << "the export is not the session range";

    // The latency the plug-in reports at this rate, which Ardour compensates.
    const int latency = []
    {
        SlivverAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (sampleRate, 1024);
        processor.prepareToPlay (sampleRate, 1024);
        return processor.getLatencySamples();
    }();

    // Before the note only the pitch shifter's window reaches out, at most its
    // latency early and far below the sound; from the note on, the output equals
    // the render it is compared with.
    const auto noteStart = (int) std::llround (noteBeats * samplesPerBeat);
    const auto silentUntil = std::max (0, noteStart - latency - 1023);
    EXPECT_GE (firstSound (host, 0.0f), silentUntil);
    if (noteStart > 0)
    {
        EXPECT_LT (host.samples.getMagnitude (0, noteStart),
                   0.02f * host.samples.getMagnitude (noteStart, (int) endSample - noteStart));
    }

    // Ardour hands over the note's release with the MIDI, `latency` early, and the
    // instrument falls silent in the cycle that carries it: the last cycle and a
    // latency of the note are left out of the comparisons.
    const auto commandLine = readAudio (referenceFile);
    const int length = commandLine.samples.getNumSamples();
    ASSERT_EQ (endSample - noteStart, length) << "not the same length";
    const int compared = length - latency - 1024;

    // The note acts from the start of the cycle that carries it; `start` is where
    // that cycle is heard, after Ardour's latency compensation.
    Audio expected;
    expected.sampleRate = sampleRate;
    int start = -1;
    Difference difference;
    if (c.format == Format::lv2)
    {
        // Ardour gives LV2 plug-ins the bar and the beat within it, JUCE 7 reads only
        // the absolute beat: the instrument gets no beat position and counts its
        // chops from the note, as the command line does.
        expected = commandLine;
        start = noteStart + bestLag (expected, host, noteStart, 1023, 0);
        difference = compare (expected, host, start, compared);
    }
    else
    {
        // Ardour hands the VST3 plug-in its MIDI `latency` early but reports the beat
        // position of the transport, `latency` behind that MIDI, rounded to Ardour's
        // tick (1/1920 of a quarter note) at every cycle. The usual cycles first;
        // other alignments only when those do not give the export.
        for (int offset = 0; offset < 1024 && !(difference.largest < 1.0e-5f && start >= 0); ++offset)
        {
            const auto cycles = ardourCycles (noteStart, latency, c.tempo, offset);
            expected.samples = renderAsHostPlays (state, c.tempo, sampleRate, cycles.blocks, length);
            start = (int) (cycles.firstCycle + latency);
            difference = compare (expected, host, start, compared);
        }
    }
    const auto againstCommandLine = compare (commandLine, host, noteStart, compared);
    std::cout << formatName (c.format) << ": latency " << latency << ", sound from " << start << " (note at "
              << noteStart << "), largest difference " << difference.largest
              << ", correlation with the command line " << againstCommandLine.correlation << "\n";
    if (std::getenv ("SLIVVER_KEEP_ARDOUR_WORK") != nullptr)
        writeAudio (expected, work.getChildFile ("expected.wav"));

    EXPECT_GT (start, noteStart - 1024) << "Ardour's latency compensation did not align the output";
    EXPECT_LE (start, noteStart);
    EXPECT_LT (difference.largest, 1.0e-5f)
        << "correlation " << difference.correlation << "\nthe exporter said:\n"
        << exported.output;
}

INSTANTIATE_TEST_SUITE_P (Formats, ArdourRender,
                          testing::Values (Case{ Format::lv2, 150, 0 }, Case{ Format::vst3, 150, 0 },
                                           Case{ Format::lv2, 120, 14400 }, Case{ Format::vst3, 120, 14400 }),
                          caseName);
} // namespace
