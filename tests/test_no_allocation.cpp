/*
 * Checks that the audio processor's processBlock makes no heap allocation once prepared, by
 * wrapping each call in an AudioThreadWatch::Scope and reading the shared allocation counter
 * afterwards. The first test proves the counter notices both new and malloc. The second plays ten
 * seconds of 512-sample blocks in random and in sequential mode, with note on, note off and
 * retrigger events. The third announces 64-sample blocks and then sends blocks of many sizes up to
 * 8192. It also counts blocking calls, allowing only the processor's sourcesLock.
 */
#include "support/PlaybackHarness.h"

#include <gtest/gtest.h>

// Counts every heap allocation made on a thread inside an AudioThreadWatch::Scope
// (the framework's operator new goes through malloc).
#include "support/AudioThreadWatch.h"

using namespace slivver::test;

namespace
{
/** A block's events: a note starting, the note ending, or nothing. */
struct PhraseEvents
{
    juce::MidiBuffer noteOn, noteOff, none;

    PhraseEvents()
    {
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    }
};

void startTransport (PlaybackRig& rig)
{
    rig.playHead.ppq = 0.0;
    rig.playHead.playing = true;
}
} // namespace

TEST (NoAllocation, TheCounterSeesAllocations)
{
    // Reset before opening the scope, so only the two allocations inside it are counted.
    audioThreadWatch.allocations = 0;
    {
        const AudioThreadWatch::Scope counting;
        auto* fromNew = new int (3);
        delete fromNew;
        void* fromMalloc = std::malloc (16);
        std::free (fromMalloc);
    }
    // Exactly two: one from new and one from malloc. The delete and free add nothing to the count.
    EXPECT_EQ (audioThreadWatch.allocations.load(), 2);
}

TEST (NoAllocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Each play mode takes its own path through the engine, so both are run on a fresh rig.
    for (const bool randomMode : { true, false })
    {
        SCOPED_TRACE (randomMode ? "random mode" : "sequential mode");
        constexpr int blockSize = 512;
        PlaybackRig rig (48000.0, blockSize, 2);
        auto& processor = *rig.processor;
        setParameter (processor.chopSizeParameter, 4.0f);
        setParameter (processor.playRandomPartsParameter, randomMode ? 1.0f : 0.0f);

        auto settings = busyShifterSource();
        settings.reverse = 30.0;
        addSource (processor, makeSineAudio (220.0, 44100.0, 44100 * 3, 2), 44100.0, 100.0, settings);
        addSource (processor, makeSineAudio (330.0, 48000.0, 48000 * 2, 1), 48000.0, 0.0, settings);
        // Preparing happens before counting starts, so allocations made here are allowed.
        rig.prepare();

        juce::AudioBuffer<float> buffer (2, blockSize);
        PhraseEvents events;
        startTransport (rig);

        // 10 * 48000 / 512 = 937 blocks after integer division, about ten seconds at 48 kHz.
        const int blocks = 10 * 48000 / blockSize;
        double energy = 0.0;
        // Reset after all setup, so only the processBlock calls below are counted.
        audioThreadWatch.allocations = 0;
        for (int block = 0; block < blocks; ++block)
        {
            // A release and a fresh phrase halfway, and a retrigger now and then.
            auto& midi = block == 0 || block == blocks / 2 + 1 ? events.noteOn
                         : block == blocks / 2                 ? events.noteOff
                                                               : events.none;
            // Retriggers fall on blocks 50, 147, 244 and so on, every 97 blocks.
            if (block % 97 == 50)
                processor.retriggerPending.store (true);
            {
                // The scope covers only processBlock. The RMS reading and the play-head advance
                // sit outside it.
                const AudioThreadWatch::Scope counting;
                processor.processBlock (buffer, midi);
            }
            // Summed energy shows the engine really produced sound, so a zero allocation count
            // from silence cannot pass.
            energy += buffer.getRMSLevel (0, 0, blockSize);
            rig.playHead.advance (blockSize, 48000.0);
        }

        EXPECT_EQ (audioThreadWatch.allocations.load(), 0);
        EXPECT_GT (energy, 1.0) << "the engine played";
    }
}

TEST (NoAllocation, NoAllocationOrBlockingCallAtAnyBlockSizeEvenLongerThanAnnounced)
{
    // Announced 64, then blocks of 64, odd sizes and blocks far longer than announced,
    // with phrases starting (each start resets the shifter) and stopping.
    constexpr int announced = 64;
    PlaybackRig rig (48000.0, announced, 2);
    auto& processor = *rig.processor;
    setParameter (processor.chopSizeParameter, 4.0f);

    const auto settings = busyShifterSource();
    addSource (processor, makeSineAudio (220.0, 44100.0, 44100 * 3, 2), 44100.0, 100.0, settings);
    rig.prepare();

    // Sized for the largest block up front. setSize below passes avoidReallocating, so each resize
    // reuses this storage.
    juce::AudioBuffer<float> buffer (2, 8192);
    PhraseEvents events;
    startTransport (rig);

    // One cycle of sizes covers 13745 samples. The 8192 and 4096 blocks are 128 and 64 times the
    // announced size.
    const int sizes[] = { 64, 64, 100, 64, 8192, 64, 1000, 4096, 64, 37 };
    // The watch is given the processor's sourcesLock as its allowed mutex for this run only. It is
    // cleared again after the loop.
    audioThreadWatch.allowedMutex.store (&processor.sourcesLock);
    audioThreadWatch.allocations = 0;
    // The blocking-call counter is not reset, so the test compares against this starting value.
    const long blockingBefore = audioThreadWatch.blockingCalls.load();
    double energy = 0.0;
    // The loop runs until 20 seconds of samples (960000) have played, which takes about 70 size
    // cycles or roughly 700 blocks.
    for (int block = 0, total = 0; total < 20 * 48000; ++block)
    {
        const int size = sizes[block % 10];
        buffer.setSize (2, size, false, false, true);
        auto& midi = block % 700 == 0 ? events.noteOn : block % 700 == 500 ? events.noteOff : events.none;
        {
            const AudioThreadWatch::Scope counting;
            processor.processBlock (buffer, midi);
        }
        energy += buffer.getRMSLevel (0, 0, size);
        rig.playHead.advance (size, 48000.0);
        total += size;
    }
    audioThreadWatch.allowedMutex.store (nullptr);

    EXPECT_EQ (audioThreadWatch.allocations.load(), 0);
    // The blocking-call check runs only where the watch says it can detect such calls.
    if (AudioThreadWatch::seesBlockingCalls())
    {
        EXPECT_EQ (audioThreadWatch.blockingCalls.load() - blockingBefore, 0)
            << "last: " << audioThreadWatch.lastBlockingCall.load();
    }
    EXPECT_GT (energy, 1.0) << "the engine played";
}
