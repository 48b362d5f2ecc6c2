/*
 * Tests the --seeds batch end to end through the in-process runner. Each file the batch writes
 * into --out-dir is compared byte for byte with a separate --seed render that uses the same other
 * arguments. parseSeedList, seedFileName and batchProgressLine are also called directly, which
 * pins down deduplication, zero padding and the time estimate. Usage mistakes must exit with 2 and
 * mention --help. Unwritable folders and missing sources exit with 1, and a missing source stops
 * the run before the output folder is created.
 */
#include <gtest/gtest.h>

#include "export/RenderCommand.h"
#include "export/RenderCommandBatch.h"
#include "export/RenderCommandOptions.h"
#include "support/RenderProgram.h"
#include "support/SourceFixtures.h"

#include <sstream>

// The --seeds batch of slivver-render: one file per seed, each the same bytes as a
// single render of that seed, and clear failures for what a producer gets wrong.

namespace
{
using slivver::test::bytesOf;
using slivver::test::CommandResult;

CommandResult run (const juce::StringArray& arguments, bool errIsTerminal = false)
{
    return slivver::test::runRenderCommandHere (arguments, errIsTerminal);
}

// Substring search of a JUCE string, often built from a path, inside the runner's std::string
// output.
bool contains (const std::string& text, const juce::String& part)
{
    return text.find (part.toStdString()) != std::string::npos;
}

class SeedBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drums = folder.file ("drums.wav");
        ASSERT_TRUE (slivver::testing::writeAudioFile (
            drums, slivver::testing::synthesizeDrumPattern (120.0, 4.0, 44100.0, 2, 9), 44100.0));
        tone = folder.file ("tone.wav");
        ASSERT_TRUE (slivver::testing::writeAudioFile (tone, slivver::testing::makeSine (220.0, 4.0, 44100.0),
                                                       44100.0));
    }

    /** Options shared by the batch and the single renders it must equal: one bar,
        two sources, some pitch range so that the shifter takes part. */
    juce::StringArray commonArguments() const
    {
        // Both the batch and every single render start from this list, so any difference between
        // their files can only come from the seed. --pitch 5 comes before drums and applies to it,
        // while --reverse 50 applies to tone.
        return { "--bars",
                 "1",
                 "--tempo",
                 "132",
                 "--bpm",
                 "120",
                 "--pitch",
                 "5",
                 drums.getFullPathName(),
                 "--bpm",
                 "100",
                 "--reverse",
                 "50",
                 tone.getFullPathName() };
    }

    slivver::testing::TemporaryFolder folder;
    juce::File drums, tone;
};

TEST_F (SeedBatch, EveryFileEqualsTheSingleRenderOfItsSeed)
{
    const auto packFolder = folder.file ("pack");
    auto arguments = commonArguments();
    // Seeds 8 to 10 have a widest seed of two digits, so 8 and 9 get a leading zero.
    arguments.addArray ({ "--seeds", "8-10", "--out-dir", packFolder.getFullPathName() });
    const auto batch = run (arguments);
    ASSERT_EQ (batch.exitCode, 0) << batch.err;

    // Named by seed, padded to the widest seed of the batch.
    juce::Array<juce::File> written;
    for (const auto& entry : juce::RangedDirectoryIterator (packFolder, false, "*", juce::File::findFiles))
        written.add (entry.getFile());
    // Sorting makes the name checks independent of the order in which the directory is listed.
    written.sort();
    ASSERT_EQ (written.size(), 3);
    EXPECT_EQ (written[0].getFileName(), "seed-08.wav");
    EXPECT_EQ (written[1].getFileName(), "seed-09.wav");
    EXPECT_EQ (written[2].getFileName(), "seed-10.wav");
    EXPECT_TRUE (contains (batch.out, "wrote 3 files into " + packFolder.getFullPathName())) << batch.out;

    std::vector<juce::MemoryBlock> batchBytes;
    for (const auto seed : { 8, 9, 10 })
    {
        auto single = commonArguments();
        const auto singleFile = folder.file ("single-" + juce::String (seed) + ".wav");
        single.addArray ({ "--seed", juce::String (seed), "--out", singleFile.getFullPathName() });
        ASSERT_EQ (run (single).exitCode, 0);

        const auto fromBatch =
            bytesOf (packFolder.getChildFile ("seed-" + juce::String (seed).paddedLeft ('0', 2) + ".wav"));
        // A file larger than the 44-byte canonical WAV header holds some audio, so an empty render
        // cannot pass by matching another empty one.
        EXPECT_GT (fromBatch.getSize(), 44u);
        EXPECT_EQ (fromBatch, bytesOf (singleFile)) << "seed " << seed;
        batchBytes.push_back (fromBatch);
    }

    // Different seeds really make different patterns here, so the equality above
    // is not one file compared with itself.
    EXPECT_NE (batchBytes[0], batchBytes[1]);
    EXPECT_NE (batchBytes[1], batchBytes[2]);
}

TEST_F (SeedBatch, ListsMixSeedsAndRangesAndCountEachSeedOnce)
{
    juce::String error;
    // The spaces around items are tolerated. The range 3-5 expands in place, and the later 4 is
    // dropped as a repeat, so the first appearance fixes each seed's position.
    const auto seeds = slivver::cli::parseSeedList ("12, 3-5,4,999999999", error);
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (seeds, (std::vector<juce::int64>{ 12, 3, 4, 5, 999999999 }));

    // The width comes from the largest seed of the batch. 999999999 has nine digits, so seed 3
    // becomes 000000003, while a batch whose largest seed is 42 needs no padding.
    EXPECT_EQ (slivver::cli::seedFileName (juce::File ("/tmp/x"), 3, 999999999).getFileName(),
               "seed-000000003.wav");
    EXPECT_EQ (slivver::cli::seedFileName (juce::File ("/tmp/x"), 42, 42).getFileName(), "seed-42.wav");
}

TEST_F (SeedBatch, BadListsAndCombinationsExitWithAMessage)
{
    // Every case points --out-dir at the same path, and the check after the loop shows that no
    // rejected command created it.
    const auto out = folder.file ("never").getFullPathName();
    const auto file = drums.getFullPathName();

    // The rows cover reversed ranges, seeds outside 1 to 999999999, malformed or empty items, the
    // 10000-file cap, and conflicts between --seeds and --out, --seed or a missing --out-dir.
    const struct
    {
        juce::StringArray arguments;
        const char* message;
    } cases[] = {
        { { "--seeds", "9-3", "--out-dir", out, file }, "--seeds range \"9-3\" runs backwards" },
        { { "--seeds", "0-5", "--out-dir", out, file },
          "--seeds needs seeds from 1 to 999999999, not \"0-5\"" },
        { { "--seeds", "5-1000000000", "--out-dir", out, file }, "needs seeds from 1 to 999999999" },
        { { "--seeds", "a-b", "--out-dir", out, file }, "--seeds needs seeds such as 1-100" },
        { { "--seeds", "5-", "--out-dir", out, file }, "not \"5-\"" },
        { { "--seeds", "1,,2", "--out-dir", out, file }, "not \"\"" },
        { { "--seeds=", "--out-dir", out, file }, "not an empty list" },
        { { "--seeds", "1-20000", "--out-dir", out, file }, "--seeds writes at most 10000 files" },
        { { "--seeds", "1-5", file }, "--seeds needs --out-dir DIR" },
        { { "--seeds", "1-5", "--out-dir", out, "--out", "x.wav", file }, "leave out --out" },
        { { "--seeds", "1-5", "--seed", "3", "--out-dir", out, file },
          "--seed and --seeds cannot be combined" },
        { { "--out-dir", out, file }, "--out-dir is for a --seeds batch" },
    };

    for (const auto& c : cases)
    {
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitCode, 2) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (contains (result.err, c.message)) << result.err;
        EXPECT_TRUE (contains (result.err, "--help"));
    }
    EXPECT_FALSE (folder.file ("never").exists());
}

TEST_F (SeedBatch, UnwritableFolderAndMissingSourceFailBeforeAnyFile)
{
    // A folder that cannot exist: its parent is a regular file.
    const auto blocker = folder.file ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    // A path under a regular file can never be created as a folder.
    const auto underFile = blocker.getChildFile ("pack");

    auto result = run ({ "--bars", "1", "--seeds", "1-3", "--out-dir", underFile.getFullPathName(),
                         drums.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (contains (result.err, "error: cannot write into the folder " + underFile.getFullPathName()))
        << result.err;

    // An existing file named as the folder.
    result = run (
        { "--bars", "1", "--seeds", "1-3", "--out-dir", blocker.getFullPathName(), drums.getFullPathName() });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (contains (result.err, "cannot write into the folder")) << result.err;

    const auto packFolder = folder.file ("pack");
    // drums loads but gone.wav does not. The sources are loaded before the output folder is made,
    // so pack must not appear.
    result = run ({ "--bars", "1", "--seeds", "1-3", "--out-dir", packFolder.getFullPathName(),
                    drums.getFullPathName(), folder.file ("gone.wav").getFullPathName() });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (
        contains (result.err, "cannot load " + folder.file ("gone.wav").getFullPathName() + ": no such file"))
        << result.err;
    EXPECT_FALSE (packFolder.exists());
}

TEST_F (SeedBatch, ProgressLineOnlyForATerminal)
{
    const auto packFolder = folder.file ("pack");
    auto arguments = juce::StringArray{ "--mono",
                                        "--bars",
                                        "1",
                                        "--seeds",
                                        "20,21",
                                        "--out-dir",
                                        packFolder.getFullPathName(),
                                        drums.getFullPathName() };

    // Passing true makes standard error count as a terminal. One line is then expected per
    // finished file, and none when the flag is false.
    const auto watched = run (arguments, true);
    ASSERT_EQ (watched.exitCode, 0) << watched.err;
    EXPECT_TRUE (contains (watched.err, "rendered 1 of 2 (seed 20), ")) << watched.err;
    EXPECT_TRUE (contains (watched.err, "rendered 2 of 2 (seed 21), ")) << watched.err;
    // After the last file no files remain, so the estimate is zero.
    EXPECT_TRUE (contains (watched.err, " elapsed, about 0:00 left\n")) << watched.err;

    const auto piped = run (arguments, false);
    ASSERT_EQ (piped.exitCode, 0);
    EXPECT_FALSE (contains (piped.err, "rendered")) << piped.err;

    // Elapsed time, then the time per file so far times the files still to come.
    EXPECT_EQ (slivver::cli::batchProgressLine (3, 10, 1339, 4.2),
               "rendered 3 of 10 (seed 1339), 0:04 elapsed, about 0:10 left");
    EXPECT_EQ (slivver::cli::batchProgressLine (1, 200, 7, 61.0),
               "rendered 1 of 200 (seed 7), 1:01 elapsed, about 202:19 left");
}

// Runs the built executable to check that a reversed range gives exit status 2 outside the
// in-process runner. It is skipped when the program has not been built.
TEST (SeedBatchProgram, BadRangeExitsWithUsageStatus)
{
    const auto program = slivver::test::renderProgramFile();
    if (!program.existsAsFile())
        GTEST_SKIP() << "slivver-render is not built at " << program.getFullPathName();

    const auto bad = slivver::test::runProgram (program, { "--seeds", "10-2", "--out-dir", "/tmp", "x.wav" });
    ASSERT_TRUE (bad.started && bad.finished);
    EXPECT_EQ (bad.exitCode, 2u);
    EXPECT_TRUE (bad.output.contains ("--seeds range \"10-2\" runs backwards")) << bad.output;
}
} // namespace
