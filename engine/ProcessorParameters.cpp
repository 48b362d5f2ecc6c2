/*
 * Links the host-visible parameters with the processor's source list in both directions.
 * parameterValueChanged receives each change, writes the real value into the SourceData whose
 * parameterSlot matches, or into the global atomics for chop size, seed, random mode and master
 * control, and raises the retrigger and slice-reset flags the audio path reads. With master
 * control on, a source change is queued in pendingMasterValues, and handleAsyncUpdate later copies
 * it to the same control of every slot in use. The ScopedFlag guards stop writes made here from
 * being queued or handled again by the listener, and restoringState silences host display updates.
 */
#include "engine/SlivverAudioProcessor.h"

using namespace slivver;

namespace
{
/** Sets `flag` for the duration of a scope and restores its previous value. */
struct ScopedFlag
{
    // exchange sets the flag and keeps the old value in one step, so a nested scope restores true
    // rather than clearing a flag an outer scope still holds.
    explicit ScopedFlag (std::atomic<bool>& f)
        : flag (f)
        , previous (f.exchange (true))
    {
    }
    ~ScopedFlag() { flag.store (previous); }
    std::atomic<bool>& flag;
    const bool previous;
};

// Wrapping the set in a begin/end gesture lets the host treat it as one user edit.
void setWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

// Only the pointer lookup happens under sourcesLock; the value is set after the lock is released,
// so the host notification and the listener it reaches run without this function holding the lock.
void SlivverAudioProcessor::setSourceParameterValue (int sourceIndex, SourceControl control, double value)
{
    const int k = (int) control;
    if (k < 0 || k >= numSourceControls)
        return;

    juce::RangedAudioParameter* parameter = nullptr;
    {
        const juce::ScopedLock lock (sourcesLock);
        if (sourceIndex < 0 || sourceIndex >= (int) sources.size())
            return;
        const int slot = sources[(size_t) sourceIndex].parameterSlot;
        // A source whose parameterSlot lies outside 0..maxSources-1, for instance a negative one,
        // has no parameters to set.
        if (slot < 0 || slot >= maxSources)
            return;
        parameter = sourceParameters[slot][k];
    }

    if (parameter != nullptr)
        setWithGesture (*parameter, parameter->convertTo0to1 ((float) value));
}

void SlivverAudioProcessor::syncSourceParameters (const SourceData& source)
{
    const int slot = source.parameterSlot;
    if (slot < 0 || slot >= maxSources)
        return;

    // propagatingMasterControl stays true for the whole sync, so any change reaching
    // parameterValueChanged meanwhile is applied to its source but queued for no other slot.
    const ScopedFlag holdOffMasterControl (propagatingMasterControl);

    // values[k] goes to control k, so this order has to follow SourceControl's numbering; enabled
    // is written as 1 or 0.
    const double values[numSourceControls] = { source.enabled ? 1.0 : 0.0,
                                               source.bpm,
                                               source.reverse,
                                               source.gate,
                                               source.probability,
                                               source.gainDb,
                                               source.pitchRange,
                                               source.stretch,
                                               source.repeat,
                                               source.start,
                                               source.stop };

    // setValue writes each control without a gesture or a per-control host notification; the host
    // learns of the change through markSetUpChanged.
    for (int k = 0; k < numSourceControls; ++k)
        if (auto* parameter = sourceParameters[slot][k])
            parameter->setValue (parameter->convertTo0to1 ((float) values[k]));

    // Outside a restore this follows a source loaded into the slot.
    markSetUpChanged();
}

juce::AudioParameterBool* SlivverAudioProcessor::sourceEnabledParameter (int slot) const noexcept
{
    if (slot < 0 || slot >= maxSources)
        return nullptr;
    // Null when the slot is out of range or its enabled control is not an AudioParameterBool.
    return dynamic_cast<juce::AudioParameterBool*> (sourceParameters[slot][(int) SourceControl::enabled]);
}

void SlivverAudioProcessor::announceParameterValuesToLv2Host()
{
    // Only the LV2 wrapper is sent these values; other formats return at once.
    if (wrapperType != wrapperType_LV2)
        return;

    // The echo must not reach our own listener: the records already hold the
    // restored values, some of them outside the parameters' ranges.
    const ScopedFlag echoing (announcingParameterValues);
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void SlivverAudioProcessor::markSetUpChanged()
{
    // Nothing is reported while restoringState is set, so a restore that loads sources triggers no
    // display update per source.
    if (restoringState.load())
        return;

    // The CLAP wrapper turns a program change into a values rescan.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true).withProgramChanged (is_clap));
}

void SlivverAudioProcessor::announceRestoredState()
{
    announceParameterValuesToLv2Host();
    if (is_clap)
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void SlivverAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // While announceParameterValuesToLv2Host replays values, the listener ignores them.
    if (announcingParameterValues.load())
        return;

    if (parameterIndex < 0 || parameterIndex >= layout::totalParameters)
        return;

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[parameterIndex]);
    if (parameter == nullptr)
        return;

    const float value = parameter->convertFrom0to1 (newValue);

    // Source parameters come first, numSourceControls per slot: with 11 controls, index 25 is slot
    // 2, control 3.
    if (parameterIndex < layout::numSourceParameters)
    {
        const int slot = parameterIndex / numSourceControls;
        const int k = parameterIndex % numSourceControls;

        const juce::ScopedLock lock (sourcesLock);

        const auto found = std::find_if (sources.begin(), sources.end(),
                                         [slot] (const SourceData& s) { return s.parameterSlot == slot; });
        // A change for a slot that no source uses is dropped, and nothing is queued for master
        // control.
        if (found == sources.end())
            return;

        auto& source = *found;
        const int index = (int) std::distance (sources.begin(), found);

        switch ((SourceControl) k)
        {
        case SourceControl::enabled:
            source.enabled = value >= 0.5f;
            // Disabling the playing source clears sliceActive, so the next random chop cannot
            // repeat its slice.
            if (!source.enabled && index == currentSourceIndex.load())
                sliceActive.store (false);
            retriggerPending.store (true);
            break;

        case SourceControl::bpm:
            // A new bpm drops the loaded source's synced buffer, zeroes syncedBpm and
            // syncTargetBpm, so no copy built for the old bpm stays in use, and restarts the
            // slice.
            source.bpm = value;
            if (index < (int) loadedSources.size())
            {
                auto& loaded = loadedSources[(size_t) index];
                loaded.bpm = value;
                loaded.syncedBuffer.reset();
                loaded.syncedBpm = 0.0;
            }
            syncTargetBpm.store (0.0);
            sliceActive.store (false);
            retriggerPending.store (true);
            break;

        case SourceControl::reverse:
            source.reverse = value;
            break;
        case SourceControl::gate:
            source.gate = value;
            break;
        case SourceControl::probability:
            source.probability = value;
            break;
        case SourceControl::gain:
            source.gainDb = value;
            break;
        case SourceControl::pitch:
            source.pitchRange = value;
            break;
        case SourceControl::stretch:
            source.stretch = value;
            break;
        case SourceControl::repeat:
            source.repeat = value;
            break;

        case SourceControl::start:
            // Start is kept in 0..stop − 0.0001: with stop 0.5, a value of 0.7 gives 0.4999, and a
            // negative value gives 0.
            source.start = value < 0.0f ? 0.0 : std::min ((double) value, source.stop - 0.0001);
            sliceActive.store (false);
            retriggerPending.store (true);
            break;

        case SourceControl::stop:
            // Stop is kept in start + 0.0001..1: with start 0.3, a value of 0.2 gives 0.3001.
            source.stop =
                value < source.start + 0.0001 ? source.start + 0.0001 : std::min ((double) value, 1.0);
            sliceActive.store (false);
            retriggerPending.store (true);
            break;
        }

        if (masterControl.load() && !propagatingMasterControl.load())
        {
            // The normalised value is queued, since handleAsyncUpdate writes normalised values
            // straight into the other slots; each control keeps only its latest value.
            pendingMasterValues[(size_t) k].store (newValue);
            triggerAsyncUpdate();
        }
        return;
    }

    switch (parameterIndex)
    {
    case layout::chopSizeIndex:
        // The real value is truncated and limited to a valid chop size index.
        chopDivision.store (juce::jlimit (0, layout::numChopSizes - 1, (int) value));
        sliceActive.store (false);
        retriggerPending.store (true);
        break;

    case layout::seedIndex:
        seed.store ((juce::int64) value);
        // pendingSeed and reseedPending are applied at the next chop by startNewChop, so the new
        // seed starts with a fresh slice.
        pendingSeed.store ((juce::int64) value);
        reseedPending.store (true);
        retriggerPending.store (true);
        break;

    case layout::playRandomPartsIndex:
        playRandomParts.store (value >= 0.5f);
        sliceActive.store (false);
        retriggerPending.store (true);
        break;

    case layout::masterControlIndex:
        masterControl.store (value >= 0.5f);
        break;

    default:
        break;
    }
}

void SlivverAudioProcessor::handleAsyncUpdate()
{
    // −1 marks an empty entry, as normalised values are never negative.
    auto discardPending = [this]
    {
        for (auto& pending : pendingMasterValues)
            pending.store (-1.0f);
    };

    if (!masterControl.load())
    {
        discardPending();
        return;
    }

    // Slots are copied under the lock and the parameters set after it, as setWithGesture calls
    // back into the host and the listener.
    std::vector<int> slots;
    {
        const juce::ScopedLock lock (sourcesLock);
        slots.reserve (sources.size());
        for (const auto& source : sources)
            if (source.parameterSlot >= 0)
                slots.push_back (source.parameterSlot);
    }

    // Set before any parameter is written, so changes made here are not queued again.
    const ScopedFlag propagating (propagatingMasterControl);

    if (slots.empty())
    {
        discardPending();
        return;
    }

    for (int k = 0; k < numSourceControls; ++k)
    {
        // exchange takes and clears the entry in one step, so a value queued meanwhile stays
        // pending and is applied on a later update.
        const float pending = pendingMasterValues[(size_t) k].exchange (-1.0f);
        if (pending < 0.0f)
            continue;

        for (const int slot : slots)
        {
            if (slot >= maxSources)
                continue;
            auto* parameter = sourceParameters[slot][k];
            // Slots already within 1e-6 of the value are skipped, which includes the slot the
            // change came from.
            if (parameter != nullptr && std::abs (parameter->getValue() - pending) > 0.000001f)
                setWithGesture (*parameter, pending);
        }
    }
}
