// A host's two threads at once, for a bounded time: the audio thread plays at 48 kHz
// in real time while the message thread does, in random order, everything a user and
// a host do to a running instance. It checks that the source lists and the saved
// state never disagree with what was done, and that the audio thread neither
// allocates nor blocks outside the sourcesLock sections. The sanitizer build runs it
// under ThreadSanitizer, which reports every data race it meets on the way.

#include "support/AudioThreadWatch.h"

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "export/FourBarRender.h"
#include "state/StateFormat.h"
#include "support/SourceFixtures.h"
#include "support/StateComparison.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
namespace fixtures = slivver::testing;
using slivver::test::audioThreadWatch;
using Clock = std::chrono::steady_clock;

// The audio thread's block length varies up to maxBlockSize, the size announced to prepareToPlay.
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;

/** A playing transport whose tempo the message thread may change. */
class SharedPlayHead : public juce::AudioPlayHead
{
public:
    // Written by syncToNewTempo on the message thread and read on the audio thread, hence atomic.
    std::atomic<double> bpm{ 120.0 };
    double ppq = 0.0; // audio thread only

    // Builds a fresh PositionInfo on each call from the atomic tempo and the audio thread's beat
    // position, always reported as playing.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
};

/** The host's audio thread: blocks of random length (up to the announced size) at
    the pace of a 48 kHz device, MIDI notes now and then. */
class AudioThread
{
public:
    // The play head is installed and the processor prepared before the thread starts, so the first
    // processBlock sees a prepared instance. Storing sourcesLock as the allowed mutex makes the
    // watch count locking it as permitted rather than as a blocking call.
    AudioThread (SlivverAudioProcessor& p, SharedPlayHead& head)
        : processor (p)
        , playHead (head)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, maxBlockSize);
        audioThreadWatch.allowedMutex.store (&processor.sourcesLock);
        thread = std::thread ([this] { run(); });
    }

    // The thread is stopped and joined before the play head is removed, so no block can run
    // against a cleared play head.
    ~AudioThread()
    {
        stop.store (true);
        thread.join();
        processor.setPlayHead (nullptr);
    }

    // Written by the audio thread and read by the test on the message thread, so each is atomic.
    std::atomic<long> blocks{ 0 }, soundingBlocks{ 0 }, lateBlocks{ 0 }, badSamples{ 0 };

private:
    void run()
    {
        // Allocated once, before any watched scope. Each block writes through a view of its first
        // numSamples frames.
        juce::AudioBuffer<float> buffer (2, maxBlockSize);
        juce::MidiBuffer noteOn, noteOff, allNotesOff, none;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
        noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        allNotesOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        // Reserves room so that events written into these buffers during processBlock need no
        // allocation inside the watched scope.
        noteOn.ensureSize (256);
        none.ensureSize (256);

        // The fixed seed makes the sequence of block lengths the same on every run.
        juce::Random random (7);
        auto deadline = Clock::now();
        long block = 0;

        while (!stop.load())
        {
            // nextInt (481) gives 0 to 480, so blocks range from 32 to 512 frames.
            const int numSamples = 32 + random.nextInt (maxBlockSize - 31);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, numSamples);

            // A phrase of about four seconds, a short rest, sometimes "all notes off".
            const long phase = block % 420;
            // Within each 420-block cycle, block 0 sends a note-on and block 400 a release. Every
            // other block passes the empty buffer.
            auto& midi = phase == 0 ? noteOn : phase == 400 ? (block % 3 == 0 ? allNotesOff : noteOff) : none;
            {
                // Only processBlock runs inside the scope, so only its allocations and blocking
                // calls are counted.
                const slivver::test::AudioThreadWatch::Scope realTime;
                processor.processBlock (view, midi);
            }
            // Empties whatever processBlock left in the shared empty buffer, so the next block
            // starts with no events.
            none.clear();

            bool sounding = false;
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < numSamples; ++n)
                {
                    const float sample = view.getSample (c, n);
                    // NaN, infinity or a magnitude above 64 counts as a bad sample.
                    if (!std::isfinite (sample) || std::abs (sample) > 64.0f)
                        badSamples.fetch_add (1);
                    sounding = sounding || sample != 0.0f;
                }
            soundingBlocks += sounding ? 1 : 0;
            // Seconds times beats per second. A 480-frame block at 120 BPM advances 0.01 s × 2 =
            // 0.02 quarter notes.
            playHead.ppq += numSamples / sampleRate * playHead.bpm.load() / 60.0;
            ++blocks;
            ++block;

            // Real time: sleep until this block would have been played.
            deadline += std::chrono::microseconds ((long long) (numSamples * 1.0e6 / sampleRate));
            const auto now = Clock::now();
            // Only a lag of more than 50 ms counts as late. Smaller lags are caught up by skipping
            // the sleep.
            if (now > deadline + std::chrono::milliseconds (50))
            {
                ++lateBlocks;
                deadline = now; // fell behind (a loaded machine, a sanitizer): carry on from now
            }
            else if (now < deadline)
            {
                std::this_thread::sleep_until (deadline);
            }
        }
    }

    SlivverAudioProcessor& processor;
    SharedPlayHead& playHead;
    std::atomic<bool> stop{ false };
    std::thread thread;
};

/** Short fixture files of the accepted formats, at several rates and tempi. */
juce::Array<juce::File> writeFixtureFiles (const fixtures::TemporaryFolder& folder)
{
    struct Spec
    {
        const char* name;
        double bpm, rate;
        int channels;
    };
    // Six files covering WAV, AIFF and FLAC, rates from 22050 to 48000 and both mono and stereo,
    // so loads go through each reader.
    const Spec specs[] = { { "drums_120.wav", 120.0, 44100.0, 2 }, { "drums_100.aiff", 100.0, 48000.0, 1 },
                           { "drums_90.flac", 90.0, 22050.0, 2 },  { "drums_140.wav", 140.0, 32000.0, 1 },
                           { "drums_128.aif", 128.0, 44100.0, 2 }, { "drums_110.flac", 110.0, 48000.0, 1 } };
    juce::Array<juce::File> files;
    // Each file gets its own seed, so the six patterns differ.
    int seed = 1;
    for (const auto& spec : specs)
    {
        const auto file = folder.file (spec.name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE (fixtures::writeAudioFile (
            file, fixtures::synthesizeDrumPattern (spec.bpm, 2.0, spec.rate, spec.channels, seed++),
            spec.rate));
        files.add (file);
    }
    return files;
}

/** The saved state's source paths, in order. */
juce::StringArray savedPaths (const juce::MemoryBlock& block)
{
    juce::StringArray paths;
    // If the block does not parse, the result is an empty list, which then fails against a
    // non-empty expectation.
    if (const auto xml = slivver::state::parseStateBlock (block.getData(), (int) block.getSize()))
        for (auto* child : xml->getChildWithTagNameIterator ("Source"))
            paths.add (child->getStringAttribute ("path"));
    return paths;
}

class ConcurrencyStress : public ::testing::Test
{
public:
    fixtures::TemporaryFolder folder;
    // Initialised from folder, which is declared before it and therefore already exists.
    juce::Array<juce::File> files = writeFixtureFiles (folder);
    SlivverAudioProcessor processor;
    SharedPlayHead playHead;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // This model of the list is updated only after each operation succeeds, and the processor's
    // lists and saved state are checked against it.
    juce::StringArray expectedPaths; // what the message thread has done to the list
    // Holds at most six snapshots, which later restores pick from.
    std::vector<juce::MemoryBlock> savedStates;
    std::map<std::string, long> operations;
    // The fixed seed repeats the message thread's choices, though their timing against the audio
    // thread still varies.
    juce::Random random{ 20261213 };
    // Index of the next parameter to automate, wrapping round the whole parameter list.
    int nextParameter = 0;
    long parameterChanges = 0;

    void TearDown() override { editor.reset(); }

    // Runs the message loop for ms milliseconds, so timers, async updates and queued clicks happen
    // between operations.
    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** The lists and the saved state must say exactly what was done. */
    void checkConsistency (const char* after)
    {
        SCOPED_TRACE (after);
        juce::StringArray listed;
        {
            // The audio thread reads the same lists, so they are read under its lock.
            const juce::ScopedLock lock (processor.sourcesLock);
            // sources and loadedSources are parallel: the same length, with the same path at each
            // index.
            ASSERT_EQ (processor.sources.size(), processor.loadedSources.size());
            // Parameter slots must be unique and lie within 0 to 31.
            std::array<bool, 32> slotTaken{};
            for (size_t i = 0; i < processor.sources.size(); ++i)
            {
                const auto& source = processor.sources[i];
                ASSERT_EQ (source.path, processor.loadedSources[i].path);
                ASSERT_TRUE (source.parameterSlot >= 0 && source.parameterSlot < 32);
                ASSERT_FALSE (slotTaken[(size_t) source.parameterSlot]) << "two sources in one slot";
                slotTaken[(size_t) source.parameterSlot] = true;
                ASSERT_NE (processor.loadedSources[i].buffer, nullptr);
                listed.add (source.path);
            }
        }
        // The lists must match the model in order, not just as a set.
        ASSERT_EQ (listed, expectedPaths);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        ASSERT_EQ (savedPaths (state), expectedPaths);
    }

    void loadOne()
    {
        const auto file = files[random.nextInt (files.size())];
        // A path already in the model must be refused, so the expected result is computed before
        // the call.
        const bool expected = !expectedPaths.contains (file.getFullPathName());
        ASSERT_EQ (processor.loadSourceFile (file), expected) << file.getFileName();
        if (expected)
            expectedPaths.add (file.getFullPathName());
    }

    void removeOne()
    {
        if (expectedPaths.isEmpty())
            return;
        const int index = random.nextInt (expectedPaths.size());
        // Removing the same index from the processor and the model keeps their order aligned.
        processor.removeSource (index);
        expectedPaths.remove (index);
    }

    void saveState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        // The first six saves are kept. After that each save replaces a random one.
        if (savedStates.size() < 6)
            savedStates.push_back (state);
        else
            savedStates[(size_t) random.nextInt ((int) savedStates.size())] = state;
    }

    void restoreState()
    {
        if (savedStates.empty())
            return;
        const auto& state = savedStates[(size_t) random.nextInt ((int) savedStates.size())];
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // After a restore the model becomes exactly the saved list.
        expectedPaths = savedPaths (state);

        // A restore brings back what was saved (numbers up to a parameter's float rounding).
        juce::MemoryBlock again;
        processor.getStateInformation (again);
        ASSERT_TRUE (slivver::testing::sameSetUp (again, state))
            << "saved:    " << slivver::state::xmlTextFromStateBlock (state)
            << "\nrestored: " << slivver::state::xmlTextFromStateBlock (again);
    }

    void syncToNewTempo()
    {
        // nextInt (81) gives 0 to 80, so the tempo lies from 80 to 160 BPM.
        const double tempo = 80.0 + random.nextInt (81);
        playHead.bpm.store (tempo);
        int withTempo = 0;
        for (int i = 0; i < processor.getNumSources(); ++i)
            withTempo += processor.getSource (i).bpm > 0.0 ? 1 : 0;
        // Only sources with a known tempo above zero can be synced, and the return value must
        // count exactly those.
        EXPECT_EQ (processor.syncAllSourcesToBpm (tempo), withTempo);
    }

    void renderFourBars()
    {
        const auto target = folder.file ("render.wav");
        // Renders at 22050 frames per second. It must fail exactly when the model has no sources,
        // and otherwise write more than 1000 bytes.
        const bool rendered = slivver::renderFourBars (processor, target, playHead.bpm.load(), 22050.0);
        EXPECT_EQ (rendered, !expectedPaths.isEmpty());
        if (rendered)
        {
            EXPECT_GT (target.getSize(), 1000);
        }
    }

    /** The next few of all 407 parameters in turn, as automation with gestures. */
    void automateParameters()
    {
        const auto& parameters = processor.getParameters();
        // 23 parameters per call. nextParameter wraps at the list size, so over enough calls each
        // parameter gets a turn.
        for (int i = 0; i < 23; ++i)
        {
            auto* parameter = parameters[nextParameter];
            nextParameter = (nextParameter + 1) % parameters.size();
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
            ++parameterChanges;
        }
        // Keep the instance audible, so the audio thread has work to do.
        processor.masterVolumeParameter->setValueNotifyingHost (
            processor.masterVolumeParameter->convertTo0to1 (0.0f));
    }

    void toggleEditor()
    {
        if (editor != nullptr)
        {
            editor.reset();
            return;
        }
        editor.reset (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // Random sizes from 760 to 1159 by 620 to 919 exercise the layout at many sizes.
        editor->setSize (760 + random.nextInt (400), 620 + random.nextInt (300));
    }

    void switchPage()
    {
        auto* window = dynamic_cast<SlivverAudioProcessorEditor*> (editor.get());
        // No page to switch while the editor is closed.
        if (window == nullptr)
            return;
        juce::Button* pages[] = { &window->eqPageButton, &window->mixerPageButton, &window->infoPageButton };
        pages[random.nextInt (3)]->triggerClick();
        pump (5);
        // Paint what the page shows now, reading the processor's live analysis.
        const auto image = window->createComponentSnapshot (window->getLocalBounds());
        EXPECT_EQ (image.getWidth(), window->getWidth());
    }
};

TEST (AudioThreadWatchSelfTest, SeesAllocationsAndBlockingCallsOnlyInsideItsScope)
{
    // One mutex is registered as allowed, the other is not, so both kinds of lock are seen inside
    // the scope.
    std::mutex other, allowed;
    audioThreadWatch.allowedMutex.store (&allowed);
    const long allocationsBefore = audioThreadWatch.allocations.load();
    const long blockingBefore = audioThreadWatch.blockingCalls.load();
    const long allowedBefore = audioThreadWatch.allowedLocks.load();

    // Volatile, so that the compiler cannot leave the allocations out.
    int* volatile outside = new int (1); // outside the scope: not counted
    delete outside;
    {
        const slivver::test::AudioThreadWatch::Scope realTime;
        int* volatile inside = new int (2);
        delete inside;
        {
            const std::lock_guard<std::mutex> guard (allowed);
        }
        {
            const std::lock_guard<std::mutex> guard (other);
        }
    }

    // Exactly one allocation is counted: the one inside the scope.
    EXPECT_EQ (audioThreadWatch.allocations.load() - allocationsBefore, 1);
    // Blocking calls and allowed locks are checked only where seesBlockingCalls reports that the
    // watch can see them.
    if (slivver::test::AudioThreadWatch::seesBlockingCalls())
    {
        EXPECT_EQ (audioThreadWatch.blockingCalls.load() - blockingBefore, 1);
        EXPECT_EQ (audioThreadWatch.allowedLocks.load() - allowedBefore, 1);
    }
    // The counters are put back so this test's own events do not reach the stress test's final
    // zero checks.
    audioThreadWatch.allocations.store (allocationsBefore);
    audioThreadWatch.blockingCalls.store (blockingBefore);
    audioThreadWatch.allowedLocks.store (allowedBefore);
    audioThreadWatch.allowedMutex.store (nullptr);
}

double stressSeconds()
{
    // atof yields 0 for text that is not a number, so a bad or non-positive value falls back to 8
    // s.
    if (const char* text = std::getenv ("SLIVVER_STRESS_SECONDS"))
        if (const double seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 8.0;
}

TEST_F (ConcurrencyStress, MessageThreadOperationsWhileTheAudioThreadPlays)
{
    // Three sources are loaded before the audio thread starts, so it plays from its first blocks.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (processor.loadSourceFile (files[i]));
    expectedPaths = { files[0].getFullPathName(), files[1].getFullPathName(), files[2].getFullPathName() };

    const double seconds = stressSeconds();
    const auto started = Clock::now();
    {
        AudioThread audio (processor, playHead);
        // Half a second of plain playback shows that the engine sounds before the operations
        // start.
        pump (500);
        ASSERT_GT (audio.soundingBlocks.load(), 0) << "the engine plays before the operations start";

        // Weighted: renders and restores are slow, parameter changes are cheap.
        struct Operation
        {
            const char* name;
            int weight;
            void (ConcurrencyStress::*run)();
        };
        const Operation table[] = {
            { "load a source", 16, &ConcurrencyStress::loadOne },
            { "remove a source", 12, &ConcurrencyStress::removeOne },
            { "save the state", 8, &ConcurrencyStress::saveState },
            { "restore a saved state", 8, &ConcurrencyStress::restoreState },
            { "sync to a new tempo", 8, &ConcurrencyStress::syncToNewTempo },
            { "render four bars", 3, &ConcurrencyStress::renderFourBars },
            { "automate 23 parameters", 25, &ConcurrencyStress::automateParameters },
            { "open or close the editor", 8, &ConcurrencyStress::toggleEditor },
            { "switch page", 12, &ConcurrencyStress::switchPage },
        };
        // The weights add up to 100.
        int totalWeight = 0;
        for (const auto& operation : table)
            totalWeight += operation.weight;

        const auto end = started + std::chrono::duration<double> (seconds);
        // Stops when time runs out or at the first failure, since a failed ASSERT returns only
        // from its helper.
        while (Clock::now() < end && !HasFailure())
        {
            // A draw of 30 passes load (16 leaves 14) and remove (12 leaves 2), then picks save
            // the state because 2 < 8.
            int pick = random.nextInt (totalWeight);
            const Operation* chosen = table;
            while (pick >= chosen->weight)
                pick -= (chosen++)->weight;

            (this->*chosen->run)();
            ++operations[chosen->name];
            checkConsistency (chosen->name);
            pump (2 + random.nextInt (10)); // timers, async updates and clicks run here
        }

        // The editor is closed while audio still plays, then the loop runs so its pending work
        // finishes before the audio thread is stopped.
        editor.reset();
        pump (100);

        const double elapsed = std::chrono::duration<double> (Clock::now() - started).count();
        long total = 0;
        for (const auto& [name, count] : operations)
            total += count;
        std::cout << "[ stress   ] " << elapsed << " s, " << total << " operations, " << audio.blocks.load()
                  << " audio blocks (" << audio.soundingBlocks.load() << " sounding, "
                  << audio.lateBlocks.load() << " late by more than 50 ms), " << parameterChanges
                  << " parameter changes\n";
        for (const auto& [name, count] : operations)
            std::cout << "[ stress   ]   " << name << ": " << count << "\n";
        std::cout << "[ stress   ] audio thread: " << audioThreadWatch.allocations.load() << " allocations, "
                  << audioThreadWatch.blockingCalls.load() << " blocking calls ("
                  << (slivver::test::AudioThreadWatch::seesBlockingCalls() ? "watched" : "not watched here")
                  << "), " << audioThreadWatch.allowedLocks.load() << " sourcesLock sections" << std::endl;

        EXPECT_EQ (audio.badSamples.load(), 0) << "non-finite or absurd output samples";
        // At least one block in twenty must have sounded.
        EXPECT_GT (audio.soundingBlocks.load(), audio.blocks.load() / 20);
        // The coverage check applies only to runs of at least 20 s, when enough automation calls
        // have gone round the whole list.
        if (seconds >= 20.0)
        {
            EXPECT_GE (parameterChanges, (long) processor.getParameters().size())
                << "every parameter had its turn";
        }
    }

    // Checked after the audio thread has been joined, so these counts are final.
    EXPECT_EQ (audioThreadWatch.allocations.load(), 0) << "the audio thread allocated";
    EXPECT_EQ (audioThreadWatch.blockingCalls.load(), 0)
        << "the audio thread blocked outside sourcesLock, last in "
        << audioThreadWatch.lastBlockingCall.load();
    if (slivver::test::AudioThreadWatch::seesBlockingCalls())
    {
        EXPECT_GT (audioThreadWatch.allowedLocks.load(), 0) << "the watch saw the sourcesLock sections";
    }
}
} // namespace
