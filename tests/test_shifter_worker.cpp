#include "engine/ShifterWorker.h"
#include "support/AudioThreadWatch.h"
#include "support/PlaybackHarness.h"
#include "support/PlaybackSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using slivver::PitchShifter;
using slivver::ShifterWorker;
using namespace slivver::test;

namespace
{
/** What the audio thread's calls did between the start of a test and now. */
struct AudioThreadRecord
{
    long allocationsBefore = audioThreadWatch.allocations.load();
    long blockingBefore = audioThreadWatch.blockingCalls.load();

    void expectNothingAllocatedOrBlocked() const
    {
        EXPECT_EQ (audioThreadWatch.allocations.load() - allocationsBefore, 0);
        if (AudioThreadWatch::seesBlockingCalls())
        {
            EXPECT_EQ (audioThreadWatch.blockingCalls.load() - blockingBefore, 0)
                << "last: " << audioThreadWatch.lastBlockingCall.load();
        }
    }
};

constexpr double sampleRate = 48000.0;
using Threading = SlivverAudioProcessor::ShifterThreading;

int pullBlock (ShifterWorker& worker, float* const* out, int numSamples)
{
    ShifterWorker::AudibleRanges audible;
    return worker.pull (out, numSamples, audible);
}

/** The segments and resets one block hands to the shifter. */
struct Block
{
    std::vector<std::pair<int, double>> segments; // (length, factor)
    bool resetFirst = false;
};

/** A stream of blocks cut where the engine cuts them: at chop starts (here every
    0.03 to 0.25 s, anywhere inside a block), each with a new factor over the
    engine's whole range, and a reset of the shifter a third of the way in. */
std::vector<Block> makeBlocks (int blockSize, int numBlocks, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> semitones (-24, 24), chopLength (1500, 12000);
    std::vector<Block> blocks ((size_t) numBlocks);
    double factor = 1.0;
    int untilNextChop = chopLength (rng);
    for (int b = 0; b < numBlocks; ++b)
    {
        auto& block = blocks[(size_t) b];
        block.resetFirst = b == numBlocks / 3;
        for (int done = 0; done < blockSize;)
        {
            const int length = std::min (blockSize - done, untilNextChop);
            block.segments.emplace_back (length, factor);
            done += length;
            untilNextChop -= length;
            if (untilNextChop == 0)
            {
                factor = std::pow (2.0, semitones (rng) / 12.0);
                untilNextChop = chopLength (rng);
            }
        }
    }
    return blocks;
}

/** Runs the blocks through a shifter on the calling thread, as the audio thread does
    without a worker. */
std::vector<float> runSynchronously (const std::vector<float>& input, const std::vector<Block>& blocks)
{
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 512);
    std::vector<float> output (input.size());
    size_t position = 0;
    for (const auto& block : blocks)
    {
        if (block.resetFirst)
            shifter.reset();
        for (const auto& [length, factor] : block.segments)
        {
            shifter.setTransposeFactor (factor);
            const float* in[2] = { input.data() + position, input.data() + position };
            float* out[2] = { output.data() + position, output.data() + position };
            shifter.process (in, out, length);
            position += (size_t) length;
        }
    }
    return output;
}

/** Hands one block's reset and segments to the worker, as the audio thread does;
    position is where the block starts in input and moves on past it. */
void pushBlock (ShifterWorker& worker, const Block& block, const std::vector<float>& input, size_t& position)
{
    const AudioThreadWatch::Scope realTime;
    if (block.resetFirst)
        worker.requestReset();
    for (const auto& [length, factor] : block.segments)
    {
        const float* in[2] = { input.data() + position, input.data() + position };
        worker.push (in, length, factor);
        position += (size_t) length;
    }
}

/** The same through a worker; waitEachBlock makes the caller keep pace with it. */
struct WorkerRun
{
    std::vector<float> left, right;
    int handOver = 0;
    std::int64_t shortfall = 0, dropped = 0;
};

WorkerRun runOnWorker (const std::vector<float>& input, const std::vector<Block>& blocks, int blockSize,
                       bool waitEachBlock)
{
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 512);
    ShifterWorker worker;
    worker.prepare (shifter, blockSize, blockSize + 960);

    WorkerRun run;
    run.handOver = worker.getHandOverSamples();
    run.left.assign (input.size(), 9.0f);
    run.right.assign (input.size(), 9.0f);
    size_t position = 0;
    for (const auto& block : blocks)
    {
        const size_t blockStart = position;
        pushBlock (worker, block, input, position);
        if (waitEachBlock)
        {
            EXPECT_TRUE (worker.waitUntilIdle (10000));
        }
        float* out[2] = { run.left.data() + blockStart, run.right.data() + blockStart };
        const AudioThreadWatch::Scope realTime;
        pullBlock (worker, out, (int) (position - blockStart));
    }
    run.shortfall = worker.getShortfallSamples();
    run.dropped = worker.getDroppedSamples();
    return run;
}

std::vector<float> makeInput (int numSamples)
{
    auto input = makeSine (220.0, sampleRate, numSamples, 0.3f);
    const auto upper = makeSine (1391.0, sampleRate, numSamples, 0.1f);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += upper[i];
    return input;
}
} // namespace

TEST (ShifterWorker, OutputIsTheSynchronousOutputOneHandOverLater)
{
    for (const int blockSize : { 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        const int numBlocks = 3 * 48000 / blockSize;
        const auto blocks = makeBlocks (blockSize, numBlocks, (std::uint32_t) blockSize);
        const auto input = makeInput (numBlocks * blockSize);
        const auto expected = runSynchronously (input, blocks);
        const AudioThreadRecord record;
        const auto run = runOnWorker (input, blocks, blockSize, true);
        record.expectNothingAllocatedOrBlocked();

        EXPECT_EQ (run.handOver, blockSize + 960);
        EXPECT_EQ (run.shortfall, 0);
        EXPECT_EQ (run.dropped, 0);
        ASSERT_GT (rms (expected.data() + expected.size() / 2, 20000), 0.05);

        const auto h = (size_t) run.handOver;
        for (size_t i = 0; i < h; ++i)
            ASSERT_EQ (run.left[i], 0.0f) << "sample " << i;
        const std::vector<float> shiftedLeft (run.left.begin() + (long) h, run.left.end());
        const std::vector<float> shiftedRight (run.right.begin() + (long) h, run.right.end());
        const std::vector<float> head (expected.begin(), expected.end() - (long) h);
        EXPECT_TRUE (shiftedLeft == head);
        EXPECT_TRUE (shiftedRight == head);
    }
}

TEST (ShifterWorker, PicksUpHandedOverAudioWithoutBeingWoken)
{
    // The audio thread only writes to the rings: waking a thread is a system call,
    // which can stall it (the watch counts one as a blocking call). Over 0.4 s of
    // audio (longer than the shifter's own delay) is pushed and nothing else is
    // called until well after the worker's polling period; then every sample is
    // there, and it is the synchronous output.
    constexpr int blockSize = 128;
    const int handOver = blockSize + 960;
    const int numBlocks = 160; // the blocks reset the shifter a third of the way in
    const auto blocks = makeBlocks (blockSize, numBlocks, 11);
    const auto input = makeInput (numBlocks * blockSize);
    const auto expected = runSynchronously (input, blocks);

    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 512);
    ShifterWorker worker;
    worker.prepare (shifter, blockSize, handOver);
    const AudioThreadRecord record;
    size_t position = 0;
    for (const auto& block : blocks)
        pushBlock (worker, block, input, position);

    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    std::vector<float> left (position), right (position);
    for (size_t done = 0; done < position; done += blockSize)
    {
        float* out[2] = { left.data() + done, right.data() + done };
        const AudioThreadWatch::Scope realTime;
        pullBlock (worker, out, blockSize);
    }
    record.expectNothingAllocatedOrBlocked();
    EXPECT_EQ (worker.getShortfallSamples(), 0);
    const auto h = (size_t) handOver;
    ASSERT_GT (rms (expected.data() + position - h - 2000, 2000), 0.05);
    EXPECT_TRUE (std::equal (left.begin() + (long) h, left.end(), expected.begin()));
    EXPECT_TRUE (std::equal (right.begin() + (long) h, right.end(), expected.begin()));
}

TEST (ShifterWorker, AWorkerThatFallsBehindCostsSilenceNotTime)
{
    // Ten seconds of blocks as fast as the caller can go: far faster than the worker
    // can shift, so samples fall due before it delivers them.
    constexpr int blockSize = 64;
    const int numBlocks = 10 * 48000 / blockSize;
    const auto blocks = makeBlocks (blockSize, numBlocks, 5);
    const auto input = makeInput (numBlocks * blockSize);

    const AudioThreadRecord record;
    const auto run = runOnWorker (input, blocks, blockSize, false);
    EXPECT_GT (run.shortfall, 0);
    for (size_t i = 0; i < run.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (run.left[i]) && std::abs (run.left[i]) < 4.0f && run.left[i] != 9.0f)
            << "sample " << i;

    // A stalled worker (here busy with two thousand resets of the shifter, a few
    // milliseconds each) lets the input ring fill up: what does not fit is dropped,
    // not waited for. Once the caller keeps pace again the worker catches up and the
    // sound returns: a factor-1 stream, one hand-over later.
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 512);
    ShifterWorker worker;
    worker.prepare (shifter, blockSize, blockSize + 960);
    constexpr int totalBlocks = 6000, pacedFrom = 4000;
    std::vector<float> output ((size_t) blockSize * totalBlocks), scratch ((size_t) blockSize);
    {
        const AudioThreadWatch::Scope realTime;
        for (int r = 0; r < 2000; ++r)
            worker.requestReset();
    }

    for (int b = 0; b < totalBlocks; ++b)
    {
        const int from = b * blockSize % (numBlocks * blockSize - blockSize);
        const float* in[2] = { input.data() + from, input.data() + from };
        {
            const AudioThreadWatch::Scope realTime;
            worker.push (in, blockSize, 1.0);
        }
        if (b == pacedFrom)
        {
            EXPECT_GT (worker.getDroppedSamples(), 0);
        }
        if (b >= pacedFrom)
            worker.waitUntilIdle (60000);
        float* out[2] = { output.data() + b * blockSize, scratch.data() };
        const AudioThreadWatch::Scope realTime;
        pullBlock (worker, out, blockSize);
    }
    record.expectNothingAllocatedOrBlocked();
    EXPECT_GT (worker.getShortfallSamples(), 0);
    const int tail = 48000;
    EXPECT_GT (rms (output.data() + output.size() - tail, tail), 0.1);
}

TEST (ShifterWorker, StopsPromptlyWhileBusyAndCanBePreparedAgain)
{
    const auto input = makeInput (48000);
    PitchShifter shifter;
    shifter.prepare (sampleRate, 2, 256);
    ShifterWorker worker;
    for (int round = 0; round < 5; ++round)
    {
        worker.prepare (shifter, 256, 256 + 960);
        EXPECT_TRUE (worker.isRunning());
        std::vector<float> output (256);
        for (int b = 0; b < 150; ++b) // a backlog of 0.8 s of audio, pushed at once
        {
            const float* in[2] = { input.data() + b * 256, input.data() + b * 256 };
            worker.push (in, 256, b % 2 == 0 ? 0.5 : 2.0);
            float* out[2] = { output.data(), output.data() };
            pullBlock (worker, out, 256);
        }
        worker.release();
        EXPECT_FALSE (worker.isRunning());
    }
    // Releasing twice and destroying a released worker are harmless.
    worker.release();
}

TEST (ShifterWorker, ProcessorOnTheWorkerMatchesTheAudioThreadAfterTheReportedLatency)
{
    auto makeRig = [] (Threading threading, int blockSize)
    {
        auto rig = std::make_unique<PlaybackRig> (sampleRate, blockSize, 2);
        rig->processor->shifterThreading = threading;
        setParameter (rig->processor->chopSizeParameter, (float) chopEighth);
        const auto settings = busyShifterSource();
        addSource (*rig->processor, makeSineAudio (220.0, 44100.0, 44100 * 4, 2), 44100.0, 100.0, settings);
        addSource (*rig->processor, makeSineAudio (330.0, 48000.0, 48000 * 3, 2), 48000.0, 126.0, settings);
        rig->playHead.ppq = 0.0;
        rig->playHead.playing = true;
        rig->prepare();
        return rig;
    };

    for (const int blockSize : { 64, 256 })
    {
        SCOPED_TRACE (blockSize);
        auto onAudioThread = makeRig (Threading::audioThread, blockSize);
        auto onWorker = makeRig (Threading::workerThread, blockSize);
        auto& processor = *onWorker->processor;
        ASSERT_TRUE (processor.pitchState->worker.isRunning());
        EXPECT_FALSE (onAudioThread->processor->pitchState->worker.isRunning());

        const int handOver = processor.pitchState->worker.getHandOverSamples();
        const int slack = (int) std::ceil (SlivverAudioProcessor::shifterHandOverSeconds * sampleRate);
        EXPECT_GE (handOver, blockSize + slack);
        EXPECT_LT (handOver, 2 * blockSize + slack);
        EXPECT_EQ (handOver % blockSize, 0);
        const int latency = onAudioThread->processor->getLatencySamples();
        EXPECT_EQ (processor.getLatencySamples(), latency + handOver);
        EXPECT_EQ (processor.analysisTaps.getColourDelaySamples(), processor.getLatencySamples());

        // Two phrases (the second starts with a reset of the shifter), the caller
        // keeping pace with the worker as a real-time host does (at 256, it runs in
        // a loop instead, far ahead of real time, and the processor waits itself).
        const int phraseBlocks = 2 * 48000 / blockSize;
        for (auto* rig : { onAudioThread.get(), onWorker.get() })
        {
            const bool pace = rig == onWorker.get() && blockSize == 64;
            auto block = [&] (const juce::MidiBuffer& midi)
            {
                if (pace)
                    rig->processor->pitchState->worker.waitUntilIdle (10000);
                rig->runBlock (midi);
            };
            juce::MidiBuffer on, off;
            on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            for (int phrase = 0; phrase < 2; ++phrase)
            {
                block (on);
                for (int b = 1; b < phraseBlocks; ++b)
                    block ({});
                block (off);
                for (int b = 0; b < 10; ++b)
                    block ({});
            }
        }
        EXPECT_EQ (processor.pitchState->worker.getShortfallSamples(), 0);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& expected = onAudioThread->channel (ch);
            const auto& actual = onWorker->channel (ch);
            ASSERT_EQ (expected.size(), actual.size());
            ASSERT_GT (rms (expected.data() + latency, 48000), 0.01);
            for (int i = 0; i < handOver; ++i)
                ASSERT_EQ (actual[(size_t) i], 0.0f);
            const std::vector<float> delayed (actual.begin() + handOver, actual.end());
            const std::vector<float> reference (expected.begin(), expected.end() - handOver);
            EXPECT_TRUE (delayed == reference) << "channel " << ch;
        }
    }
}

TEST (ShifterWorker, ProcessorRunsTheShifterOnTheAudioThreadWhenOfflineOrCalledDirectly)
{
    // Direct callers (the render, the command-line renderer, tests) and an offline host
    // keep the shorter latency of the synchronous path; a real-time host gets the worker.
    SlivverAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, 256);
    processor.prepareToPlay (sampleRate, 256);
    EXPECT_FALSE (processor.pitchState->worker.isRunning());
    const int synchronousLatency = processor.getLatencySamples();
    EXPECT_EQ (synchronousLatency, processor.pitchState->stretcher.getLatencySamples());

    processor.shifterThreading = Threading::workerThread;
    processor.prepareToPlay (sampleRate, 256);
    EXPECT_TRUE (processor.pitchState->worker.isRunning());
    EXPECT_EQ (processor.getLatencySamples(), synchronousLatency + 7 * 256); // 256 + 30 ms, in blocks

    // A mono output has no shifter, hence no worker and no latency.
    processor.setPlayConfigDetails (0, 1, sampleRate, 256);
    processor.prepareToPlay (sampleRate, 256);
    EXPECT_FALSE (processor.pitchState->worker.isRunning());
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ShifterWorker, AnOfflineHostWaitsForTheWorkerInsteadOfLosingAudio)
{
    // A host may switch to offline rendering without preparing again: the worker
    // stays, but every block waits for it, so nothing is lost however fast the calls.
    PlaybackRig rig (sampleRate, 128, 2);
    rig.processor->shifterThreading = Threading::workerThread;
    setParameter (rig.processor->chopSizeParameter, (float) chopEighth);
    SlivverAudioProcessor::SourceData settings;
    settings.pitchRange = 12.0;
    addSource (*rig.processor, makeSineAudio (220.0, 48000.0, 48000 * 4, 2), 48000.0, 120.0, settings);
    rig.prepare();
    rig.processor->setNonRealtime (true);
    rig.noteOn();
    rig.runSamples (48000 * 3);
    EXPECT_EQ (rig.processor->pitchState->worker.getShortfallSamples(), 0);
    EXPECT_GT (rms (rig.channel (0).data() + rig.processor->getLatencySamples() + 4800, 48000), 0.05);
}

TEST (ShifterWorker, ProcessorTornDownOrPreparedAgainWhileItsWorkerIsBusy)
{
    // Blocks as fast as possible leave the worker with a backlog; the processor is then
    // prepared again (a new worker replaces the busy one) or destroyed outright.
    for (const bool destroy : { false, true })
    {
        auto rig = std::make_unique<PlaybackRig> (sampleRate, 128, 2);
        rig->processor->shifterThreading = Threading::workerThread;
        SlivverAudioProcessor::SourceData settings;
        settings.pitchRange = 12.0;
        addSource (*rig->processor, makeSineAudio (220.0, 48000.0, 48000 * 2, 2), 48000.0, 120.0, settings);
        rig->prepare();
        rig->noteOn();
        rig->runSamples (48000 * 2);
        if (destroy)
        {
            rig.reset();
            continue;
        }
        rig->prepare();
        EXPECT_TRUE (rig->processor->pitchState->worker.isRunning());
        rig->clearOutput();
        rig->noteOn();
        for (int b = 0; b < 48000 / 128; ++b)
        {
            rig->processor->pitchState->worker.waitUntilIdle (10000);
            rig->runBlock();
        }
        EXPECT_EQ (rig->processor->pitchState->worker.getShortfallSamples(), 0);
        EXPECT_GT (rms (rig->channel (0).data() + 48000 - 9600, 9600), 0.05);
    }
}
