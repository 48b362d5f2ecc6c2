#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "sources/RegularFileInputStream.h"
#include "state/StateFormat.h"
#include "support/SourceFixtures.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Paths that name something other than a regular file, as a damaged or hostile saved
// project may hold them. Each must be refused at once: a loader that opens a pipe
// waits for a writer, and the host freezes while it restores the project.

namespace fixtures = slivver::testing;

namespace
{
using namespace std::chrono_literals;

/** Runs `call` on another thread and fails when it takes longer than a few seconds;
    `unblock` then frees the thread (for a pipe: opens it for writing) before the
    test goes on, so that a regression fails instead of hanging the suite. */
template <typename Result>
Result withinSeconds (std::function<Result()> call, std::function<void()> unblock, const char* what)
{
    auto future = std::async (std::launch::async, std::move (call));
    if (future.wait_for (5s) != std::future_status::ready)
    {
        ADD_FAILURE() << what << " blocked for more than 5 s";
        while (future.wait_for (100ms) != std::future_status::ready)
            unblock();
    }
    return future.get();
}

/** A folder holding one kind of entry per case, each named like an accepted audio file. */
class HostilePaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (fixtures::writeAudioFile (
            folder.file ("real.wav"), fixtures::synthesizeDrumPattern (120.0, 0.5, 22050.0, 1), 22050.0));
        ASSERT_TRUE (fixtures::writeAudioFile (
            folder.file ("other.flac"), fixtures::synthesizeDrumPattern (100.0, 0.5, 22050.0, 2), 22050.0));

        ASSERT_EQ (::mkfifo (path ("pipe.wav"), 0600), 0);
        ASSERT_EQ (::symlink (path ("pipe.wav"), path ("link_to_pipe.aiff")), 0);
        ASSERT_TRUE (folder.file ("folder.wav").createDirectory());
        ASSERT_EQ (::symlink (path ("folder.wav"), path ("link_to_folder.flac")), 0);
        ASSERT_EQ (::symlink ("/dev/zero", path ("zero.wav")), 0);
        ASSERT_EQ (::symlink ("/dev/null", path ("null.mp3")), 0);
        ASSERT_EQ (::symlink (path ("missing.wav"), path ("dangling.wav")), 0);
        ASSERT_EQ (::symlink (path ("real.wav"), path ("link_to_real.wav")), 0);
        makeSocket (folder.file ("socket.wav"));
    }

    void TearDown() override
    {
        if (socketFd >= 0)
            ::close (socketFd);
    }

    const char* path (const char* name)
    {
        names.add (folder.file (name).getFullPathName());
        return names.getReference (names.size() - 1).toRawUTF8();
    }

    void makeSocket (const juce::File& file)
    {
        socketFd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE (socketFd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto text = file.getFullPathName();
        ASSERT_LT ((size_t) text.getNumBytesAsUTF8(), sizeof (address.sun_path));
        std::strncpy (address.sun_path, text.toRawUTF8(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::bind (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ASSERT_EQ (::listen (socketFd, 1), 0);
    }

    /** Frees a thread blocked opening the pipe for reading. */
    void openPipeForWriting()
    {
        const int fd = ::open (folder.file ("pipe.wav").getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }

    fixtures::TemporaryFolder folder;
    juce::StringArray names;
    int socketFd = -1;
};

struct PathCase
{
    const char* name;
    bool regular;
};

// Every kind of entry next to what it is, following symbolic links.
const PathCase pathCases[] = {
    { "real.wav", true },           { "other.flac", true },
    { "link_to_real.wav", true },   { "pipe.wav", false },
    { "link_to_pipe.aiff", false }, { "socket.wav", false },
    { "zero.wav", false },          { "null.mp3", false },
    { "folder.wav", false },        { "link_to_folder.flac", false },
    { "dangling.wav", false },      { "missing.wav", false },
};

TEST_F (HostilePaths, OnlyRegularFilesLoadAndNothingBlocks)
{
    SlivverAudioProcessor processor;

    for (const auto& entry : pathCases)
    {
        SCOPED_TRACE (entry.name);
        const auto file = folder.file (entry.name);

        EXPECT_EQ (slivver::isRegularFile (file), entry.regular);

        const bool opened =
            withinSeconds<bool> ([file] { return slivver::openRegularFileForReading (file) != nullptr; },
                                 [this] { openPipeForWriting(); }, "opening");
        EXPECT_EQ (opened, entry.regular);

        const int sourcesBefore = processor.getNumSources();
        const int colourBefore = processor.nextColourIndex;
        const bool loaded =
            withinSeconds<bool> ([&processor, file] { return processor.loadSourceFile (file); },
                                 [this] { openPipeForWriting(); }, "loading");

        // The same refusal as a missing file: nothing changes, not even the colour counter.
        EXPECT_EQ (loaded, entry.regular);
        EXPECT_EQ (processor.getNumSources(), sourcesBefore + (loaded ? 1 : 0));
        EXPECT_EQ (processor.nextColourIndex, colourBefore + (loaded ? 1 : 0));
    }

    // "link_to_real.wav" is another path to "real.wav"; both load, as two sources.
    EXPECT_EQ (processor.getNumSources(), 3);
}

TEST_F (HostilePaths, StreamOverARegularFileReadsAndSeeksLikeTheFile)
{
    const auto file = folder.file ("real.wav");
    juce::MemoryBlock expected;
    ASSERT_TRUE (file.loadFileAsData (expected));

    auto stream = slivver::openRegularFileForReading (file);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), (juce::int64) expected.getSize());

    juce::MemoryBlock whole;
    stream->readIntoMemoryBlock (whole);
    EXPECT_TRUE (whole == expected);
    EXPECT_TRUE (stream->isExhausted());

    ASSERT_TRUE (stream->setPosition (40));
    EXPECT_EQ (stream->getPosition(), 40);
    char bytes[8]{};
    ASSERT_EQ (stream->read (bytes, 8), 8);
    EXPECT_EQ (std::memcmp (bytes, static_cast<const char*> (expected.getData()) + 40, 8), 0);
    EXPECT_FALSE (stream->isExhausted());
}

TEST_F (HostilePaths, SavedProjectWithPipeDeviceAndDirectoryRestoresTheOthersAtOnce)
{
    // Saved sources in slots 3..7: regular, pipe, device, directory, regular.
    const char* saved[] = { "real.wav", "pipe.wav", "zero.wav", "folder.wav", "other.flac" };
    juce::String children;
    for (int i = 0; i < 5; ++i)
        children += "<Source path=\"" + folder.file (saved[i]).getFullPathName() +
                    "\" bpm=\"120\" colourIndex=\"" + juce::String (i) + "\" parameterSlot=\"" +
                    juce::String (3 + i) + "\" gate=\"" + juce::String (40 + i) + "\"/>";
    const auto block = slivver::state::stateBlockFromXmlText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SlivverState version=\"10\" seed=\"42\">" + children +
        "</SlivverState>");

    SlivverAudioProcessor processor;
    const auto started = std::chrono::steady_clock::now();
    withinSeconds<bool> (
        [&processor, &block]
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
            return true;
        },
        [this] { openPipeForWriting(); }, "restoring");
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::cout << "[ restore  ] five saved sources, three of them not files, restored in " << seconds << " s"
              << std::endl;

    ASSERT_EQ (processor.getNumSources(), 2);
    EXPECT_EQ (processor.getSource (0).path, folder.file ("real.wav").getFullPathName());
    EXPECT_EQ (processor.getSource (0).parameterSlot, 3);
    EXPECT_EQ (processor.getSource (0).gate, 40.0);
    EXPECT_EQ (processor.getSource (1).path, folder.file ("other.flac").getFullPathName());
    EXPECT_EQ (processor.getSource (1).parameterSlot, 7);
    EXPECT_EQ (processor.getSource (1).colourIndex, 4);
    EXPECT_EQ (processor.getSource (1).gate, 44.0);
    EXPECT_EQ (processor.seed.load(), 42);
}
} // namespace
