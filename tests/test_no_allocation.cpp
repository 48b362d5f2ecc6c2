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
    audioThreadWatch.allocations = 0;
    {
        const AudioThreadWatch::Scope counting;
        auto* fromNew = new int (3);
        delete fromNew;
        void* fromMalloc = std::malloc (16);
        std::free (fromMalloc);
    }
    EXPECT_EQ (audioThreadWatch.allocations.load(), 2);
}

TEST (NoAllocation, ProcessBlockAllocatesNothingAfterPrepare)
{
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
        rig.prepare();

        juce::AudioBuffer<float> buffer (2, blockSize);
        PhraseEvents events;
        startTransport (rig);

        const int blocks = 10 * 48000 / blockSize;
        double energy = 0.0;
        audioThreadWatch.allocations = 0;
        for (int block = 0; block < blocks; ++block)
        {
            // A release and a fresh phrase halfway, and a retrigger now and then.
            auto& midi = block == 0 || block == blocks / 2 + 1 ? events.noteOn
                         : block == blocks / 2                 ? events.noteOff
                                                               : events.none;
            if (block % 97 == 50)
                processor.retriggerPending.store (true);
            {
                const AudioThreadWatch::Scope counting;
                processor.processBlock (buffer, midi);
            }
            energy += buffer.getRMSLevel (0, 0, blockSize);
            rig.playHead.advance (blockSize, 48000.0);
        }

        EXPECT_EQ (audioThreadWatch.allocations.load(), 0);
        EXPECT_GT (energy, 1.0) << "the engine played";
        EXPECT_EQ (processor.pitchState->stretcher.getUnderrunSamples(), 0) << "the shifter kept up";
    }
}

TEST (NoAllocation, TheAudioThreadAllocatesNothingWithTheShifterOnItsWorker)
{
    // Blocks of 64 as fast as the loop can go: far ahead of real time, so the audio
    // thread waits for the worker (no deadline to keep), and allocates nothing.
    constexpr int blockSize = 64;
    PlaybackRig rig (48000.0, blockSize, 2);
    auto& processor = *rig.processor;
    processor.shifterThreading = SlivverAudioProcessor::ShifterThreading::workerThread;
    setParameter (processor.chopSizeParameter, 4.0f);

    const auto settings = busyShifterSource();
    addSource (processor, makeSineAudio (220.0, 44100.0, 44100 * 3, 2), 44100.0, 100.0, settings);
    rig.prepare();
    ASSERT_TRUE (processor.pitchState->worker.isRunning());

    juce::AudioBuffer<float> buffer (2, blockSize);
    PhraseEvents events;
    startTransport (rig);

    const int blocks = 20 * 48000 / blockSize;
    audioThreadWatch.allocations = 0;
    for (int block = 0; block < blocks; ++block)
    {
        // Phrases start and stop (each start resets the shifter on the worker).
        auto& midi = block % 3000 == 0 ? events.noteOn : block % 3000 == 2000 ? events.noteOff : events.none;
        {
            const AudioThreadWatch::Scope counting;
            processor.processBlock (buffer, midi);
        }
        rig.playHead.advance (blockSize, 48000.0);
    }

    EXPECT_EQ (audioThreadWatch.allocations.load(), 0);
    EXPECT_EQ (processor.pitchState->worker.getShortfallSamples(), 0) << "nothing lost";
}
