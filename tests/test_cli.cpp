/*
 * Drives the slivver-render command through an in-process runner, and in one test through the
 * built executable, checking exit codes, messages and the WAV and XML files it writes. Before each
 * test the fixture writes a drum pattern and a sine tone into a temporary folder, and most tests
 * pass their full paths as sources. Usage mistakes are expected to exit with 2 and point at
 * --help. Load and state failures exit with 1 and write no output, and successful runs exit with
 * 0. Renders are expected to repeat byte for byte, which the repeat and saved-state tests compare
 * directly.
 */
#include <gtest/gtest.h>

#include "export/RenderCommand.h"
#include "export/RenderCommandOptions.h"
#include "support/RenderProgram.h"
#include "support/SourceFixtures.h"

#include <sstream>

#include <sys/stat.h>

namespace
{
using slivver::test::bytesOf;
using slivver::test::CommandResult;

// Runs the command inside this test process and returns its exit code and both captured output
// streams. errIsTerminal makes standard error count as a terminal, which decides whether batch
// progress lines are printed.
CommandResult run (const juce::StringArray& arguments, bool errIsTerminal = false)
{
    return slivver::test::runRenderCommandHere (arguments, errIsTerminal);
}

class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drums = folder.file ("drums.wav");
        tone = folder.file ("tone.wav");
        // ASSERT inside SetUp ends the test before its body when a fixture cannot be written, so
        // no test runs against a missing source.
        ASSERT_TRUE (slivver::testing::writeAudioFile (
            drums, slivver::testing::synthesizeDrumPattern (120.0, 4.0, 44100.0, 1, 5), 44100.0));
        ASSERT_TRUE (slivver::testing::writeAudioFile (tone, slivver::testing::makeSine (110.0, 4.0, 44100.0),
                                                       44100.0));
    }

    // Full path of a name in the temporary folder, used for outputs the command should create or
    // must not create.
    juce::String path (const juce::String& name) const { return folder.file (name).getFullPathName(); }

    slivver::testing::TemporaryFolder folder;
    juce::File drums, tone;
};

TEST_F (RenderCommand, BadArgumentsExitWithAMessage)
{
    // Each row pairs an argument list with the usage error it must trigger. Exit code 2 keeps
    // these apart from load and state failures, which exit with 1.
    const struct
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        { { "--bogus", "x.wav", "--out", "o.wav" }, 2, "unknown option --bogus" },
        { { "x.wav", "--out" }, 2, "missing value for --out" },
        { { "x.wav" }, 2, "nothing to do" },
        { { "--out", "o.wav" }, 2, "no sources" },
        { { "--tempo", "401", "x.wav", "--out", "o.wav" }, 2, "--tempo needs a number from 20 to 400" },
        { { "--tempo=fast", "x.wav", "--out", "o.wav" }, 2, "--tempo needs a number" },
        { { "--rate", "16000", "x.wav", "--out", "o.wav" }, 2, "--rate needs a number from 22050 to 192000" },
        { { "--seed", "0", "x.wav", "--out", "o.wav" },
          2,
          "--seed needs a whole number from 1 to 999999999" },
        { { "--seed", "12abc", "x.wav", "--out", "o.wav" }, 2, "--seed needs a whole number" },
        { { "--bars", "0", "x.wav", "--out", "o.wav" }, 2, "--bars needs a whole number from 1 to 256" },
        { { "--chop", "1/3", "x.wav", "--out", "o.wav" }, 2, "--chop needs one of 2/1, 1, 1/2, 1/4, 1/8" },
        { { "--gain", "20", "x.wav", "--out", "o.wav" }, 2, "--gain needs a number from -24 to 12" },
        { { "--mono=yes", "x.wav", "--out", "o.wav" }, 2, "--mono takes no value" },
    };

    // The joined arguments are streamed into the failure message, so a failing row can be
    // identified.
    for (const auto& c : cases)
    {
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitCode, c.exitCode) << c.arguments.joinIntoString (" ");
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        // Every usage error must also send the user to --help.
        EXPECT_NE (result.err.find ("--help"), std::string::npos);
    }
}

TEST_F (RenderCommand, FilesThatFailToLoadExitWithAMessage)
{
    const auto notAudio = folder.file ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));

    const struct
    {
        juce::String file;
        const char* message;
    } cases[] = {
        { path ("missing.wav"), "no such file" },
        { folder.folder().getFullPathName(), "it is a folder" },
        { notAudio.getFullPathName(), "cannot be decoded" },
    };

    for (const auto& c : cases)
    {
        // drums comes first and is valid, so the failure has to come from the second source, and
        // the output must not appear even though an earlier source loaded.
        const auto result = run ({ drums.getFullPathName(), c.file, "--out", path ("never.wav") });
        EXPECT_EQ (result.exitCode, 1) << c.file;
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        EXPECT_FALSE (folder.file ("never.wav").exists());
    }

    // Naming the same file twice counts as a load failure with exit 1, not as a usage error.
    const auto twice =
        run ({ drums.getFullPathName(), drums.getFullPathName(), "--out", path ("never.wav") });
    EXPECT_EQ (twice.exitCode, 1);
    EXPECT_NE (twice.err.find ("loaded already"), std::string::npos);
}

TEST_F (RenderCommand, HelpDescribesTheOptions)
{
    // Help goes to standard output and exits with 0, unlike the usage errors, which go to standard
    // error.
    const auto result = run ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    for (const char* option : { "Usage: slivver-render", "--out", "--state", "--save-state", "--mono",
                                "--bpm", "--seed", "--sequential", "--bars" })
        EXPECT_NE (result.out.find (option), std::string::npos) << option;
}

TEST_F (RenderCommand, RendersAndReportsWhatItDid)
{
    // The sub folder does not exist yet, so a successful run shows that the command creates
    // missing parent folders of --out.
    const auto out = folder.file ("sub/render.wav");
    // --bpm 97.5 comes after drums and before tone, so under the rule tested in
    // PerSourceOptionsApplyToTheFilesAfterThem it belongs to tone. The report marks a tempo
    // supplied this way as given.
    const auto result = run ({ drums.getFullPathName(), "--bpm", "97.5", tone.getFullPathName(), "--bars",
                               "2", "--rate", "48000", "--tempo", "150", "--out", out.getFullPathName() });

    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("loaded " + drums.getFullPathName().toStdString()), std::string::npos);
    EXPECT_NE (result.out.find ("97.5 BPM (given)"), std::string::npos) << result.out;
    EXPECT_NE (result.out.find ("wrote " + out.getFullPathName().toStdString()), std::string::npos);
    // Two bars of four beats at 150 BPM is 8 × 0.4 s = 3.2 s, and 3.2 × 48000 = 153600 frames.
    EXPECT_NE (result.out.find ("153600 frames"), std::string::npos)
        << result.out; // 8 beats at 150 BPM, 48 kHz

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 153600);
    // Neither --mono nor a format option is passed, so stereo and 24 bits are what the command
    // writes by default.
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);

    // The same inputs again: the same bytes.
    const auto again = folder.file ("again.wav");
    ASSERT_EQ (run ({ drums.getFullPathName(), "--bpm", "97.5", tone.getFullPathName(), "--bars", "2",
                      "--rate", "48000", "--tempo", "150", "--out", again.getFullPathName() })
                   .exitCode,
               0);
    // Identical arguments must give identical files, so nothing in the render may depend on time
    // or on run-to-run state.
    EXPECT_EQ (bytesOf (out), bytesOf (again));
}

TEST_F (RenderCommand, SavedStateRendersLikeTheOptions)
{
    const auto state = folder.file ("setup.xml");
    const auto fromOptions = folder.file ("options.wav");
    const auto fromState = folder.file ("state.wav");

    // --bpm 120, --reverse 40 and --pitch 3 come before drums and belong to it. --bpm 90, --gate
    // 60, --repeat, --start and --stop come before tone and belong to tone, as the child-element
    // checks below confirm.
    const auto first = run ({ "--chop",
                              "1/8",
                              "--seed",
                              "777",
                              "--no-declick",
                              "--volume",
                              "-3",
                              "--bpm",
                              "120",
                              "--reverse",
                              "40",
                              "--pitch",
                              "3",
                              drums.getFullPathName(),
                              "--bpm",
                              "90",
                              "--gate",
                              "60",
                              "--repeat",
                              "25",
                              "--start",
                              "0.1",
                              "--stop",
                              "0.9",
                              tone.getFullPathName(),
                              "--tempo",
                              "128",
                              "--save-state",
                              state.getFullPathName(),
                              "--out",
                              fromOptions.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.err;

    // The file holds the plug-in's own XML, with the options in it.
    const auto xml = juce::parseXML (state);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (state.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ (xml->getTagName(), "SlivverState");
    // --chop 1/8 is stored as 4, its zero-based position in the list 2/1, 1, 1/2, 1/4, 1/8 that
    // the --chop error message gives.
    EXPECT_EQ (xml->getIntAttribute ("chopDivision"), 4);
    EXPECT_EQ (xml->getStringAttribute ("seed"), "777");
    EXPECT_EQ (xml->getIntAttribute ("declickEnabled"), 0);
    // There is one child element per source, in command-line order.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getDoubleAttribute ("reverse"), 40.0);
    EXPECT_EQ (xml->getChildElement (0)->getDoubleAttribute ("pitchRange"), 3.0);
    EXPECT_EQ (xml->getChildElement (1)->getDoubleAttribute ("bpm"), 90.0);
    EXPECT_EQ (xml->getChildElement (1)->getDoubleAttribute ("gate"), 60.0);
    // start and stop are compared with a tolerance because they are read back from a decimal text
    // attribute.
    EXPECT_NEAR (xml->getChildElement (1)->getDoubleAttribute ("start"), 0.1, 1e-6);
    EXPECT_NEAR (xml->getChildElement (1)->getDoubleAttribute ("stop"), 0.9, 1e-6);

    // Only the state file and the same --tempo are given. Equal bytes therefore show that the
    // seed, chop, declick, volume and per-source settings all travel inside the saved state.
    const auto second =
        run ({ "--state", state.getFullPathName(), "--tempo", "128", "--out", fromState.getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.err;
    EXPECT_NE (second.out.find ("restored " + drums.getFullPathName().toStdString() + ": 120 BPM"),
               std::string::npos);
    EXPECT_EQ (bytesOf (fromOptions), bytesOf (fromState));
}

TEST_F (RenderCommand, StateProblemsAreErrors)
{
    const auto notState = folder.file ("other.xml");
    ASSERT_TRUE (notState.replaceWithText ("<Other/>"));
    // Well-formed XML with the wrong root element is rejected for its content, with its own
    // message.
    auto result = run ({ "--state", notState.getFullPathName(), "--out", path ("x.wav") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("not a saved Slivver state"), std::string::npos);

    // Missing, a folder, or a named pipe with no writer (reading it would wait for ever).
    const auto folderState = folder.file ("folder.xml");
    ASSERT_TRUE (folderState.createDirectory());
    const auto pipeState = folder.file ("pipe.xml");
    // mkfifo creates a named pipe with owner read and write permission. The command has to report
    // it as unreadable instead of waiting on it.
    ASSERT_EQ (::mkfifo (pipeState.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& unreadable :
         { path ("absent.xml"), folderState.getFullPathName(), pipeState.getFullPathName() })
    {
        result = run ({ "--state", unreadable, "--out", path ("x.wav") });
        EXPECT_EQ (result.exitCode, 1) << unreadable;
        EXPECT_NE (result.err.find ("cannot read the state file"), std::string::npos) << unreadable;
    }

    const auto state = folder.file ("two.xml");
    // No --out is given. Saving a state is enough work for exit 0, where a bare source list fails
    // with "nothing to do".
    ASSERT_EQ (run ({ drums.getFullPathName(), "--bpm", "100", tone.getFullPathName(), "--save-state",
                      state.getFullPathName() })
                   .exitCode,
               0);
    // Deleting a source after the save makes the restore fail, and the message must name the exact
    // path recorded in the state.
    ASSERT_TRUE (tone.deleteFile());
    result = run ({ "--state", state.getFullPathName(), "--out", path ("x.wav") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (
        result.err.find ("cannot load \"" + tone.getFullPathName().toStdString() + "\" from the saved state"),
        std::string::npos)
        << result.err;
}

TEST_F (RenderCommand, MonoRendersOneChannel)
{
    const auto out = folder.file ("mono.wav");
    ASSERT_EQ (run ({ "--mono", "--bars", "1", "--bpm", "120", drums.getFullPathName(), "--out",
                      out.getFullPathName() })
                   .exitCode,
               0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    // The expected count holds only if, with no --tempo or --rate, the render runs four beats in 2
    // s at 44100 frames per second: 2 × 44100 = 88200.
    EXPECT_EQ (reader->lengthInSamples, 88200); // four beats at 120 BPM
}

TEST_F (RenderCommand, LongRendersShowProgress)
{
    // 32 seconds of audio; the mono bus keeps it quick.
    const auto result = run (
        { "--mono", "--bars", "16", "--rate", "22050", drums.getFullPathName(), "--out", path ("long.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // This run uses the default errIsTerminal of false, so render progress, unlike the batch
    // progress line, appears even when standard error is not a terminal.
    EXPECT_NE (result.err.find ("rendering... 50%"), std::string::npos) << result.err;

    const auto shortRender =
        run ({ "--mono", "--bars", "1", drums.getFullPathName(), "--out", path ("short.wav") });
    // A one-bar render finishes without printing any progress.
    EXPECT_EQ (shortRender.err.find ("rendering"), std::string::npos);
}

TEST_F (RenderCommand, PerSourceOptionsApplyToTheFilesAfterThem)
{
    // Options are sticky. --gate 50 applies to a.wav. --gate=20 and --disabled replace it for
    // b.wav and also carry on to c.wav. The leading --out o.wav is still the output option, while
    // the trailing --out is a file.
    const auto parsed =
        slivver::cli::parseRenderCommand ({ "--out", "o.wav", "--gate", "50", "a.wav", "--gate=20",
                                            "--disabled", "b.wav", "c.wav", "--", "--d.wav", "--out" });
    ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;

    const auto& sources = parsed.options.sources;
    ASSERT_EQ (sources.size(), 5u);
    // controls[3] holds the gate, and controls[0] is set to 0 by --disabled and stays empty where
    // it was never given.
    EXPECT_EQ (*sources[0].settings.controls[3], 50.0);
    EXPECT_FALSE (sources[0].settings.controls[0].has_value());
    EXPECT_EQ (*sources[1].settings.controls[3], 20.0);
    EXPECT_EQ (*sources[1].settings.controls[0], 0.0);
    EXPECT_EQ (*sources[2].settings.controls[3], 20.0);
    EXPECT_EQ (sources[3].path, "--d.wav");
    EXPECT_EQ (sources[4].path, "--out"); // after "--" everything is a file
}

// Runs the built executable as a separate process so that its real exit status and its output text
// are checked. The test is skipped when the program has not been built.
TEST (RenderCommandProgram, ExitStatusAndMessages)
{
    const auto program = slivver::test::renderProgramFile();
    if (!program.existsAsFile())
        GTEST_SKIP() << "slivver-render is not built at " << program.getFullPathName();

    const auto bad = slivver::test::runProgram (program, { "--tempo", "9000", "x.wav", "--out", "o.wav" });
    ASSERT_TRUE (bad.started && bad.finished);
    // Here the exit code is unsigned, so it is compared with 2u.
    EXPECT_EQ (bad.exitCode, 2u);
    EXPECT_TRUE (bad.output.contains ("--tempo needs a number from 20 to 400")) << bad.output;

    const auto help = slivver::test::runProgram (program, { "--help" });
    ASSERT_TRUE (help.started && help.finished);
    EXPECT_EQ (help.exitCode, 0u);
    EXPECT_TRUE (help.output.contains ("Usage: slivver-render"));
}
} // namespace
