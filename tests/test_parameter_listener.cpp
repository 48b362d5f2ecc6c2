/*
 * Tests how the processor reacts when a host-visible parameter moves. Each change is written into
 * the source record that owns the parameter's slot, which need not match the record's list
 * position, and sets or clears the retrigger, reseed and slice-active flags. The helpers put
 * sources straight into both source lists, push real-valued changes through setValueNotifyingHost
 * so the listener runs at once, and reset the flags to a known state first. With Master Control
 * on, a change is stored as pending and copied to the other sources only when the message loop
 * runs the deferred update. A host recorder checks which gestures and value changes that copy
 * produces.
 */
#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"

#include <memory>
#include <vector>

// How parameter changes reach the source records and the engine's flags, and how
// Master Control copies one source's change to the others.

namespace
{
using Control = SlivverAudioProcessor::SourceControl;

std::shared_ptr<juce::AudioBuffer<float>> makeBuffer (int numSamples)
{
    // AudioBuffer does not clear its memory when it is constructed, so this clear keeps the
    // one-channel samples at zero rather than whatever the heap held.
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, numSamples);
    buffer->clear();
    return buffer;
}

/** Puts a source straight into both lists, bypassing the file loader. */
void addSource (SlivverAudioProcessor& processor, int slot, const juce::String& name, double bpm = 120.0)
{
    SlivverAudioProcessor::SourceData data;
    data.path = "/virtual/" + name + ".wav";
    data.bpm = bpm;
    // The slot picks which row of sourceParameters drives this record, independently of where the
    // record sits in the list; the tests use slots such as 2, 5 and 8 for the first sources to
    // keep the two apart.
    data.parameterSlot = slot;
    data.colourIndex = slot;

    SlivverAudioProcessor::LoadedSource loaded;
    loaded.path = data.path;
    loaded.buffer = makeBuffer (1000);
    loaded.sampleRate = 44100.0;
    loaded.bpm = bpm;

    {
        // Both vectors are pushed together under sourcesLock, the same lock the tests hold when
        // they read them, so a record and its loaded audio share one index.
        const juce::ScopedLock lock (processor.sourcesLock);
        processor.sources.push_back (data);
        processor.loadedSources.push_back (loaded);
    }
    // Copies the record's values into its slot's parameters without notifying listeners, as
    // SyncSourceParametersWritesSilently checks, so a new source starts with parameters that match
    // it and no change handler runs.
    processor.syncSourceParameters (data);
}

juce::RangedAudioParameter& parameterFor (SlivverAudioProcessor& processor, int slot, Control control)
{
    // The row is the parameter slot and the column the Control value. A slot without a source
    // still has parameter objects, which is how the empty-slot tests can move them.
    return *processor.sourceParameters[slot][(int) control];
}

void setReal (juce::RangedAudioParameter& parameter, float value)
{
    // Converts the real value to the 0..1 range and sets it through the host path, which runs the
    // processor's parameter listener on this thread, so the record and flags can be checked on the
    // very next line.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void clearFlags (SlivverAudioProcessor& processor)
{
    // Puts each flag in the opposite state to what a change can produce: a retriggering change
    // turns retriggerPending true and a change that ends the playing slice turns sliceActive
    // false, so each test sees exactly which effects a change had.
    processor.retriggerPending = false;
    processor.reseedPending = false;
    processor.sliceActive = true;
}

void runMessageLoop (int milliseconds = 50)
{
    // Runs queued message-thread callbacks for the given time. The deferred Master Control copy
    // happens here and not inside setReal.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Counts the gestures and value changes the host would record. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Indices follow slot * 11 + control, so slot 4's gain (control 5) arrives as 49.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changes.push_back (index);
    }
    // A required override; layout and state changes are not counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Only gesture begins are recorded. setValueNotifyingHost sends a value change without a
    // gesture, so a change made through setReal shows up in changes but not here.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestureStarts.push_back (index);
    }
    // Indices are kept in arrival order, so a test can check both which parameters moved and the
    // order in which the copies were made.
    std::vector<int> changes, gestureStarts;
};
} // namespace

// The record's start may not reach its stop. With stop at 0.5, a start of 0.9 is stored as 0.5 -
// 0.0001 = 0.4999, while the parameter itself keeps 0.9, so the host's automation value is not
// rewritten.
TEST (ParameterListener, StartAboveStopIsClampedInTheRecordOnly)
{
    SlivverAudioProcessor processor;
    // Slot 2 belongs to list index 0, so the record is read with getSource (0).
    addSource (processor, 2, "a");
    setReal (parameterFor (processor, 2, Control::stop), 0.5f);
    clearFlags (processor);

    auto& startParameter = parameterFor (processor, 2, Control::start);
    setReal (startParameter, 0.9f);

    EXPECT_NEAR (processor.getSource (0).start, 0.4999, 1.0e-6);
    EXPECT_NEAR (startParameter.convertFrom0to1 (startParameter.getValue()), 0.9f, 1.0e-6f);
    EXPECT_TRUE (processor.retriggerPending.load());
    // Moving a slice boundary requests a retrigger and ends the current slice.
    EXPECT_FALSE (processor.sliceActive.load());

    // A stop below start + 0.0001 is raised to it; above 1 it is limited.
    setReal (parameterFor (processor, 2, Control::stop), 0.1f);
    // The record's start is 0.4999, so a stop of 0.1 is raised to 0.4999 + 0.0001 = 0.5.
    EXPECT_NEAR (processor.getSource (0).stop, 0.5, 1.0e-6);
}

TEST (ParameterListener, ValueControlsStoreInTheirFields)
{
    SlivverAudioProcessor processor;
    addSource (processor, 0, "a");
    clearFlags (processor);

    const struct
    {
        Control control;
        float value;
        // Points to the double member that the control writes, so a single loop checks every value
        // control against its own field.
        double SlivverAudioProcessor::SourceData::*field;
    } cases[] = {
        { Control::reverse, 40.0f, &SlivverAudioProcessor::SourceData::reverse },
        { Control::gate, 55.0f, &SlivverAudioProcessor::SourceData::gate },
        { Control::probability, 12.0f, &SlivverAudioProcessor::SourceData::probability },
        { Control::gain, -6.5f, &SlivverAudioProcessor::SourceData::gainDb },
        { Control::pitch, 7.0f, &SlivverAudioProcessor::SourceData::pitchRange },
        { Control::stretch, 33.0f, &SlivverAudioProcessor::SourceData::stretch },
        { Control::repeat, 80.0f, &SlivverAudioProcessor::SourceData::repeat },
    };

    for (const auto& c : cases)
    {
        setReal (parameterFor (processor, 0, c.control), c.value);
        // The control number in the message tells which case failed. The 1e-4 tolerance covers the
        // rounding through the normalised value, for example gain -6.5 on a range with a 0.1 step.
        EXPECT_NEAR (processor.getSource (0).*c.field, c.value, 1.0e-4) << (int) c.control;
    }

    // None of these interrupt the playing slice.
    EXPECT_FALSE (processor.retriggerPending.load());
    EXPECT_TRUE (processor.sliceActive.load());
}

// A source's BPM change invalidates its tempo-matched copy. Both records take the new tempo, the
// synced buffer and its tempo are dropped, the global sync target goes back to 0, and the slice is
// ended and retriggered.
TEST (ParameterListener, BpmChangeDropsTheSyncedCopy)
{
    SlivverAudioProcessor processor;
    addSource (processor, 0, "a", 100.0);
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        // Stands in for an earlier tempo match to 120 BPM, so the test can see it thrown away.
        processor.loadedSources[0].syncedBuffer = makeBuffer (800);
        processor.loadedSources[0].syncedBpm = 120.0;
    }
    processor.syncTargetBpm = 120.0;
    clearFlags (processor);

    setReal (parameterFor (processor, 0, Control::bpm), 90.0f);

    // Held until the end of the test because both vectors are read directly below.
    const juce::ScopedLock lock (processor.sourcesLock);
    EXPECT_NEAR (processor.sources[0].bpm, 90.0, 1.0e-3);
    EXPECT_NEAR (processor.loadedSources[0].bpm, 90.0, 1.0e-3);
    EXPECT_EQ (processor.loadedSources[0].syncedBuffer, nullptr);
    EXPECT_EQ (processor.loadedSources[0].syncedBpm, 0.0);
    EXPECT_EQ (processor.syncTargetBpm.load(), 0.0);
    EXPECT_FALSE (processor.sliceActive.load());
    EXPECT_TRUE (processor.retriggerPending.load());
}

TEST (ParameterListener, DisablingThePlayingSourceEndsItsSlice)
{
    SlivverAudioProcessor processor;
    addSource (processor, 0, "a");
    addSource (processor, 1, "b");

    // Disabling a source that is not playing keeps the slice repeatable.
    processor.currentSourceIndex = 0;
    clearFlags (processor);
    // Source 1 is not the current source (index 0), so only a retrigger is requested and the slice
    // stays active.
    setReal (parameterFor (processor, 1, Control::enabled), 0.0f);
    EXPECT_FALSE (processor.getSource (1).enabled);
    EXPECT_TRUE (processor.sliceActive.load());
    EXPECT_TRUE (processor.retriggerPending.load());

    clearFlags (processor);
    // Disabling the current source also ends its slice.
    setReal (parameterFor (processor, 0, Control::enabled), 0.0f);
    EXPECT_FALSE (processor.getSource (0).enabled);
    EXPECT_FALSE (processor.sliceActive.load());
}

TEST (ParameterListener, SlotWithoutSourceChangesNothing)
{
    SlivverAudioProcessor processor;
    addSource (processor, 0, "a");
    // With Master Control on, the test also proves that no copy to other sources is queued from an
    // empty slot.
    processor.masterControl = true;
    clearFlags (processor);
    const auto before = processor.getSource (0);

    // Slot 7 has parameter objects but no source, so the change must not land in another record or
    // queue a Master Control copy.
    setReal (parameterFor (processor, 7, Control::gate), 10.0f);
    setReal (parameterFor (processor, 7, Control::start), 0.5f);

    EXPECT_EQ (processor.getSource (0).gate, before.gate);
    EXPECT_EQ (processor.getSource (0).start, before.start);
    EXPECT_FALSE (processor.retriggerPending.load());
    // -1 marks an empty entry in pendingMasterValues.
    for (auto& pending : processor.pendingMasterValues)
        EXPECT_EQ (pending.load(), -1.0f);
    // No deferred update was scheduled.
    EXPECT_FALSE (processor.isUpdatePending());
}

TEST (ParameterListener, GlobalControlsSetTheirFlags)
{
    SlivverAudioProcessor processor;

    clearFlags (processor);
    // Chop size is a choice parameter, so 4 is a choice index. It lands in chopDivision and
    // restarts the slice without a reseed.
    processor.chopSizeParameter->setValueNotifyingHost (processor.chopSizeParameter->convertTo0to1 (4));
    EXPECT_EQ (processor.chopDivision.load(), 4);
    EXPECT_TRUE (processor.retriggerPending.load());
    EXPECT_FALSE (processor.sliceActive.load());
    EXPECT_FALSE (processor.reseedPending.load());

    clearFlags (processor);
    // The seed is an integer parameter converted through its own range. The change writes both
    // seed and pendingSeed and raises reseedPending together with the retrigger.
    processor.seedParameter->setValueNotifyingHost (processor.seedParameter->convertTo0to1 (4242));
    EXPECT_EQ (processor.seed.load(), 4242);
    EXPECT_EQ (processor.pendingSeed.load(), 4242);
    EXPECT_TRUE (processor.reseedPending.load());
    EXPECT_TRUE (processor.retriggerPending.load());
    EXPECT_TRUE (processor.sliceActive.load()); // a seed change may still repeat

    clearFlags (processor);
    processor.playRandomPartsParameter->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (processor.playRandomParts.load());
    EXPECT_TRUE (processor.retriggerPending.load());
    EXPECT_FALSE (processor.sliceActive.load());

    clearFlags (processor);
    // Switching Master Control itself changes nothing in playback, so no retrigger is requested.
    processor.masterControlParameter->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (processor.masterControl.load());
    EXPECT_FALSE (processor.retriggerPending.load());
}

TEST (ParameterListener, OutOfRangeCallsAreIgnored)
{
    SlivverAudioProcessor processor;
    addSource (processor, 0, "a");
    const auto before = processor.getSource (0);

    processor.parameterValueChanged (-1, 0.5f);
    // 407 is the parameter count, so it is the first index past the end.
    processor.parameterValueChanged (407, 0.5f);
    processor.parameterValueChanged (100000, 0.5f);
    processor.setSourceParameterValue (-1, Control::gate, 10.0);
    // Only one source exists, so source index 5 is out of range; control 99 lies past the 11
    // per-slot controls.
    processor.setSourceParameterValue (5, Control::gate, 10.0);
    processor.setSourceParameterValue (0, (Control) 99, 10.0);
    processor.removeSource (-1);
    // Neither removal may drop the only source.
    processor.removeSource (3);

    EXPECT_EQ (processor.getNumSources(), 1);
    EXPECT_EQ (processor.getSource (0).gate, before.gate);
}

TEST (ParameterListener, SetSourceParameterValueGoesThroughTheHost)
{
    SlivverAudioProcessor processor;
    HostRecorder host;
    processor.addListener (&host);
    addSource (processor, 4, "a");

    // Unlike setReal, this path wraps the change in a host gesture, so the host records one
    // gesture begin and one value change.
    processor.setSourceParameterValue (0, Control::gain, -12.0);

    EXPECT_NEAR (processor.getSource (0).gainDb, -12.0, 1.0e-4);
    // Slot 4 with gain as control 5 of 11 gives 4 * 11 + 5 = 49. The slot chooses the parameter,
    // not the list index 0.
    EXPECT_EQ (host.gestureStarts, std::vector<int>{ 4 * 11 + 5 });
    EXPECT_EQ (host.changes, std::vector<int>{ 4 * 11 + 5 });
    processor.removeListener (&host);
}

TEST (ParameterListener, SyncSourceParametersWritesSilently)
{
    SlivverAudioProcessor processor;
    HostRecorder host;
    processor.addListener (&host);

    SlivverAudioProcessor::SourceData data;
    data.parameterSlot = 9;
    data.enabled = false;
    data.bpm = 128.5;
    data.reverse = 10;
    data.gate = 20;
    data.probability = 30;
    data.gainDb = -3;
    data.pitchRange = 4;
    data.stretch = 50;
    data.repeat = 60;
    data.start = 0.25;
    data.stop = 0.75;
    processor.masterControl = true;
    // Master Control is on, yet a silent write must neither notify the host nor schedule a copy to
    // the other sources.
    processor.syncSourceParameters (data);

    // Listed in Control order; enabled set to false reads back as 0.
    const double expected[] = { 0, 128.5, 10, 20, 30, -3, 4, 50, 60, 0.25, 0.75 };
    for (int k = 0; k < 11; ++k)
    {
        auto& parameter = *processor.sourceParameters[9][k];
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), expected[k], 1.0e-3) << k;
    }
    EXPECT_TRUE (host.changes.empty());
    EXPECT_FALSE (processor.propagatingMasterControl.load());
    EXPECT_FALSE (processor.isUpdatePending());

    // A record without a slot (or with an invalid one) touches nothing.
    data.parameterSlot = 32;
    // Valid slots run from 0 to 31, so 32 and -1 are both out of range and the calls must simply
    // return.
    processor.syncSourceParameters (data);
    data.parameterSlot = -1;
    processor.syncSourceParameters (data);
    processor.removeListener (&host);
}

TEST (MasterControl, ChangeOfOneSourceReachesAllAfterTheAsyncUpdate)
{
    SlivverAudioProcessor processor;
    addSource (processor, 0, "a");
    addSource (processor, 1, "b");
    addSource (processor, 5, "c");
    // Switched on through its parameter, so the listener sees it the same way it would from a
    // host.
    processor.masterControlParameter->setValueNotifyingHost (1.0f);

    HostRecorder host;
    processor.addListener (&host);

    setReal (parameterFor (processor, 1, Control::gate), 40.0f);
    EXPECT_NEAR (processor.getSource (1).gate, 40.0, 1.0e-4);
    EXPECT_NEAR (processor.getSource (0).gate, 100.0, 1.0e-4); // not yet: deferred to the message thread

    // The deferred update copies gate 40 to the other sources through their parameters.
    runMessageLoop();

    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (processor.getSource (i).gate, 40.0, 1.0e-4) << i;

    // The host saw the original change and exactly two further gestures, for slots 0 and 5.
    EXPECT_EQ (host.gestureStarts, (std::vector<int>{ 0 * 11 + 3, 5 * 11 + 3 }));
    // The original change (slot 1, index 14) comes from setReal and so has no gesture. The copies
    // to slot 0 (index 3) and slot 5 (index 58) each have one, and slot 1 is not written again.
    EXPECT_EQ (host.changes, (std::vector<int>{ 1 * 11 + 3, 0 * 11 + 3, 5 * 11 + 3 }));
    for (auto& pending : processor.pendingMasterValues)
        EXPECT_EQ (pending.load(), -1.0f);
    EXPECT_FALSE (processor.propagatingMasterControl.load());
    processor.removeListener (&host);
}

TEST (MasterControl, SwitchingOffBeforeTheUpdateDiscardsPendingChanges)
{
    SlivverAudioProcessor processor;
    addSource (processor, 0, "a");
    addSource (processor, 1, "b");
    processor.masterControlParameter->setValueNotifyingHost (1.0f);

    setReal (parameterFor (processor, 0, Control::repeat), 70.0f);
    // Master Control is switched off while the copy is still queued, so the pending value must be
    // dropped rather than applied late.
    processor.masterControlParameter->setValueNotifyingHost (0.0f);
    runMessageLoop();

    EXPECT_NEAR (processor.getSource (0).repeat, 70.0, 1.0e-4);
    // Source 1 keeps its default repeat of 0.
    EXPECT_NEAR (processor.getSource (1).repeat, 0.0, 1.0e-4);
    for (auto& pending : processor.pendingMasterValues)
        EXPECT_EQ (pending.load(), -1.0f);
}

TEST (MasterControl, CopiesEnabledAndBpmToo)
{
    SlivverAudioProcessor processor;
    addSource (processor, 3, "a", 100.0);
    addSource (processor, 8, "b", 140.0);
    processor.masterControlParameter->setValueNotifyingHost (1.0f);

    // Two different controls change before the loop runs, so both pending entries must survive
    // until the update. BPM 95 spreads from slot 8 to the source in slot 3.
    setReal (parameterFor (processor, 8, Control::bpm), 95.0f);
    setReal (parameterFor (processor, 8, Control::enabled), 0.0f);
    runMessageLoop();

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR (processor.getSource (i).bpm, 95.0, 1.0e-2) << i;
        EXPECT_FALSE (processor.getSource (i).enabled) << i;
    }
}

TEST (SourceModel, InvalidIndexGivesTheDefaultRecord)
{
    SlivverAudioProcessor processor;
    // With no sources every index is invalid, including 0. The default record has no slot (-1),
    // full gate and probability, stop 1, BPM 0 and no waveform.
    for (int index : { -1, 0, 1, 32 })
    {
        const auto source = processor.getSource (index);
        EXPECT_TRUE (source.path.isEmpty());
        EXPECT_EQ (source.parameterSlot, -1);
        EXPECT_EQ (source.stop, 1.0);
        EXPECT_EQ (source.gate, 100.0);
        EXPECT_EQ (source.probability, 100.0);
        EXPECT_TRUE (source.enabled);
        EXPECT_EQ (source.bpm, 0.0);
        EXPECT_TRUE (source.waveform.empty());
    }
}

TEST (SourceModel, RemovingShiftsLaterSourcesDownWithTheirSlots)
{
    SlivverAudioProcessor processor;
    addSource (processor, 0, "a");
    addSource (processor, 1, "b");
    addSource (processor, 5, "c");
    processor.syncTargetBpm = 128.0;
    // Before the removal, list index 2 is playing and slot 5 is current.
    processor.playingSourceIndex = 2;
    processor.currentParameterSlot = 5;
    clearFlags (processor);

    // Removal shifts the later records down by one position, and each keeps its own parameter
    // slot. The playing index, current slot and sync tempo are reset instead of being renumbered,
    // and the slice is ended and retriggered.
    processor.removeSource (0);

    ASSERT_EQ (processor.getNumSources(), 2);
    EXPECT_EQ (processor.getSource (0).path, "/virtual/b.wav");
    EXPECT_EQ (processor.getSource (0).parameterSlot, 1);
    EXPECT_EQ (processor.getSource (1).path, "/virtual/c.wav");
    EXPECT_EQ (processor.getSource (1).parameterSlot, 5);
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        ASSERT_EQ (processor.loadedSources.size(), 2u);
        EXPECT_EQ (processor.loadedSources[0].path, "/virtual/b.wav");
        EXPECT_EQ (processor.loadedSources[1].path, "/virtual/c.wav");
    }
    EXPECT_EQ (processor.playingSourceIndex.load(), -1);
    EXPECT_EQ (processor.currentParameterSlot.load(), -1);
    EXPECT_EQ (processor.syncTargetBpm.load(), 0.0);
    EXPECT_FALSE (processor.sliceActive.load());
    EXPECT_TRUE (processor.retriggerPending.load());

    // The freed slot drives nothing any more.
    setReal (parameterFor (processor, 0, Control::gate), 5.0f);
    // Slot 0 belonged to the removed source, so its parameter now reaches neither of the remaining
    // records.
    EXPECT_EQ (processor.getSource (0).gate, 100.0);
    EXPECT_EQ (processor.getSource (1).gate, 100.0);
}
