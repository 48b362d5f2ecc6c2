#include "support/PlaybackHarness.h"
#include "support/PlaybackSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <random>
#include <unistd.h>

// The stretcher library takes its buffers from posix_memalign. This program puts a
// guard band after every such block, filled with a byte pattern the test chooses, so
// a read past the end of a buffer is no longer luck of the heap: with NaN bytes it
// shows up as the library's NaN warning on stderr, and with different patterns in
// two runs as output that differs between them.
namespace
{
constexpr size_t guardBytes = 16384;
std::atomic<int> guardByte{ 0xff }; // 0xff..: a NaN as float and as double
} // namespace

extern "C"
{
    void* __libc_memalign (size_t, size_t);

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        auto* block = static_cast<unsigned char*> (__libc_memalign (alignment, size + guardBytes));
        if (block == nullptr)
            return ENOMEM;
        std::memset (block + size, guardByte.load(), guardBytes);
        *result = block;
        return 0;
    }
}

using slivver::PitchShifter;
using namespace slivver::test;

namespace
{
/** Everything written to stderr (file descriptor 2) while it lives. */
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush (stderr);
        file = std::tmpfile();
        saved = dup (2);
        dup2 (fileno (file), 2);
    }

    ~StderrCapture()
    {
        restore();
        std::fclose (file);
    }

    std::string text()
    {
        restore();
        std::string all;
        std::rewind (file);
        char chunk[4096];
        for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
            all.append (chunk, n);
        return all;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::cerr.flush();
        std::fflush (stderr);
        dup2 (saved, 2);
        close (saved);
        saved = -1;
    }

    std::FILE* file = nullptr;
    int saved = -1;
};

/** Stereo output of a shifter for a fixed input, with the factor changing at random
    segment lengths between all the factors the engine uses. */
std::vector<float> shiftAfterPrepare (PitchShifter& shifter, int numSamples)
{
    const auto input = makeSine (233.0, 48000.0, numSamples, 0.4f);
    std::vector<float> left ((size_t) numSamples), right ((size_t) numSamples);
    std::mt19937 rng (42);
    std::uniform_int_distribution<int> segmentLength (1, 2000), semitones (-24, 24);
    for (int position = 0; position < numSamples;)
    {
        const int length = std::min (segmentLength (rng), numSamples - position);
        shifter.setTransposeFactor (std::pow (2.0, semitones (rng) / 12.0));
        const float* in[2] = { input.data() + position, input.data() + position };
        float* out[2] = { left.data() + position, right.data() + position };
        shifter.process (in, out, length);
        position += length;
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST (PitchShifterWarmUp, PrintsNothingAtAnySampleRate)
{
    for (const double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        PitchShifter shifter;
        StderrCapture capture;
        shifter.prepare (rate, 2, 512);
        shiftAfterPrepare (shifter, 20000);

        // Factors beyond the limits are held at them.
        const auto input = makeSine (400.0, rate, 8000);
        std::vector<float> output (input.size());
        for (const double factor : { 0.01, 100.0 })
        {
            shifter.setTransposeFactor (factor);
            const float* in[2] = { input.data(), input.data() };
            float* out[2] = { output.data(), output.data() };
            shifter.process (in, out, (int) input.size());
        }
        EXPECT_EQ (capture.text(), "");
        EXPECT_EQ (shifter.getUnderrunSamples(), 0);
    }
}

TEST (PitchShifterWarmUp, OutputAfterPrepareIsTheSameEveryTime)
{
    constexpr int length = 48000;

    // Fresh instances, each with a different pattern after the library's buffers.
    std::vector<std::vector<float>> outputs;
    for (const int pattern : { 0xff, 0x00, 0x41, 0x7f })
    {
        guardByte = pattern;
        PitchShifter shifter;
        shifter.prepare (48000.0, 2, 512);
        outputs.push_back (shiftAfterPrepare (shifter, length));
    }
    guardByte = 0xff;

    // One instance prepared again and again at other rates and block sizes, used in
    // between, then prepared as the fresh ones were.
    PitchShifter reused;
    for (const auto& [rate, block] : { std::pair{ 44100.0, 64 }, std::pair{ 96000.0, 1024 },
                                       std::pair{ 22050.0, 256 }, std::pair{ 48000.0, 128 } })
    {
        reused.prepare (rate, 2, block);
        shiftAfterPrepare (reused, 20000);
    }
    reused.prepare (48000.0, 2, 512);
    outputs.push_back (shiftAfterPrepare (reused, length));

    ASSERT_GT (rms (outputs[0].data() + length / 2, length / 4), 0.05);
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_TRUE (outputs[i] == outputs[0]) << "run " << i << " differs from the first";
}

TEST (PitchShifterWarmUp, ProcessorOutputAfterPrepareToPlayIsTheSameEveryTime)
{
    // The whole engine, stereo, with transposition and stretch, on the audio thread.
    auto play = [] (PlaybackRig& rig, double rate, int block, int blocks)
    {
        rig.sampleRate = rate;
        rig.blockSize = block;
        rig.clearOutput();
        rig.playHead.ppq = 0.0;
        rig.playHead.playing = true;
        rig.prepare();
        rig.noteOn();
        for (int b = 1; b < blocks; ++b)
            rig.runBlock();
        rig.noteOff();
        return rig.output;
    };
    auto makeRig = []
    {
        auto rig = std::make_unique<PlaybackRig> (48000.0, 512, 2);
        rig->processor->shifterThreading = SlivverAudioProcessor::ShifterThreading::audioThread;
        setParameter (rig->processor->chopSizeParameter, (float) chopEighth);
        SlivverAudioProcessor::SourceData settings;
        settings.pitchRange = 12.0;
        settings.stretch = 50.0;
        addSource (*rig->processor, makeSineAudio (220.0, 44100.0, 44100 * 4, 2), 44100.0, 120.0, settings);
        return rig;
    };

    StderrCapture capture;
    auto fresh = makeRig();
    const auto first = play (*fresh, 48000.0, 512, 200);

    guardByte = 0x41;
    auto other = makeRig();
    const auto second = play (*other, 48000.0, 512, 200);
    guardByte = 0xff;

    auto reused = makeRig();
    play (*reused, 44100.0, 64, 300);
    play (*reused, 96000.0, 1024, 40);
    reused->processor->releaseResources();
    const auto third = play (*reused, 48000.0, 512, 200);

    ASSERT_GT (rms (first[0].data() + 48000, 48000), 0.01);
    EXPECT_TRUE (second == first);
    EXPECT_TRUE (third == first);
    EXPECT_EQ (capture.text(), "");
}
