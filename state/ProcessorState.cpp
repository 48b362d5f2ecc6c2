/*
 * Saves and restores the processor's state as a versioned XML ValueTree. getStateInformation
 * writes global settings, the master, declick and EQ parameters, the seed and the sync target as
 * attributes, plus one child per source. setStateInformation parses and checks the block before it
 * clears anything, then restores the globals, reloads each source from its file, and applies the
 * sync target, master control, volume, declick and EQ after the sources. The readers in the
 * anonymous namespace give defaults for missing values and limit per-source values to their
 * controls' ranges. restoringState brackets the whole restore, and announceRestoredState is called
 * last.
 */
#include "engine/SlivverAudioProcessor.h"
#include "sources/RegularFileInputStream.h"
#include "state/StateFormat.h"

#include <cmath>

using namespace slivver;
namespace names = slivver::state::names;

namespace
{
/** Attribute readers: a missing attribute gives the default; text where a number
    is expected reads as 0; infinities and NaN count as missing. */
double readDouble (const juce::ValueTree& tree, const char* name, double defaultValue)
{
    if (!tree.hasProperty (name))
        return defaultValue;

    const double value = state::parseDouble (tree.getProperty (name).toString());
    // A present but non-finite value is replaced by the default, as if absent.
    return std::isfinite (value) ? value : defaultValue;
}

juce::int64 readInteger (const juce::ValueTree& tree, const char* name, juce::int64 defaultValue)
{
    if (!tree.hasProperty (name))
        return defaultValue;
    // Unlike readDouble, a present attribute never falls back to the default: whatever
    // parseLeadingInteger returns is used.
    return state::parseLeadingInteger (tree.getProperty (name).toString());
}

bool readBool (const juce::ValueTree& tree, const char* name, bool defaultValue)
{
    if (!tree.hasProperty (name))
        return defaultValue;

    // The text is trimmed, so " 1 ", "TRUE" and "Yes" all read as true; "no" and "false" read as
    // false.
    const auto text = tree.getProperty (name).toString().trim();
    return state::parseLeadingInteger (text) != 0 || text.equalsIgnoreCase ("true") ||
           text.equalsIgnoreCase ("yes");
}

/** A per-source value limited to its parameter's range, so that a hand-edited or
    damaged document cannot drive the engine (gain, tempo) far outside what the
    controls allow. Documents we write always hold values inside these ranges. */
double readSourceValue (const juce::ValueTree& tree, const char* name,
                        SlivverAudioProcessor::SourceControl control, double defaultValue)
{
    // The control's enum value indexes its row in the layout's table.
    const auto& row = layout::sourceControls[(size_t) control];
    // The clamp is applied after the default too, so a default outside the range is limited as
    // well.
    return juce::jlimit ((double) row.minValue, (double) row.maxValue, readDouble (tree, name, defaultValue));
}

// The typed parameters hide getValue and setValue; the base class offers the
// plain, un-notified access that the restore wants.
float valueOf (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getValue();
}

void setPlain (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
}

void setNormalised (juce::AudioProcessorParameter& parameter, double normalised)
{
    // Values read from the document are clamped to 0..1 before reaching the parameter.
    parameter.setValue ((float) juce::jlimit (0.0, 1.0, normalised));
}

void restoreSource (SlivverAudioProcessor& processor, const juce::ValueTree& child)
{
    using Control = SlivverAudioProcessor::SourceControl;

    // Only absolute paths name a file independently of the host's working folder.
    const auto pathText = child.getProperty (names::path).toString();
    // A child with an empty or relative path is skipped silently, and no source is added for it.
    if (pathText.isEmpty() || !juce::File::isAbsolutePath (pathText))
        return;

    const juce::File file (pathText);
    // A missing file or a directory is also skipped.
    if (!slivver::isRegularFile (file))
        return;

    const double bpm = readSourceValue (child, names::bpm, Control::bpm, 0.0);

    // -1 marks no colour yet; it stays -1 when the attribute is absent, and safeColourIndex can
    // also return a negative result.
    int colourIndex = -1;
    if (child.hasProperty (names::colourIndex))
        colourIndex = state::safeColourIndex (readInteger (child, names::colourIndex, 0));
    if (colourIndex < 0)
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        // The processor's next colour is read under the lock that guards the source list.
        colourIndex = processor.nextColourIndex;
    }

    // A stored slot is kept only inside 0..maxSources-1; anything else becomes -1.
    const auto storedSlot = readInteger (child, names::parameterSlot, -1);
    const int slot =
        storedSlot >= 0 && storedSlot < SlivverAudioProcessor::maxSources ? (int) storedSlot : -1;

    // If the file fails to load, none of this child's controls are applied.
    if (!processor.loadSourceFileInternal (file, false, bpm, colourIndex, slot))
        return;

    SlivverAudioProcessor::SourceData copy;
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        // Guards back() against an empty list.
        if (processor.sources.empty())
            return;

        // back() is taken as the source that the load above just appended.
        auto& source = processor.sources.back();
        source.enabled = readBool (child, names::enabled, true);
        source.reverse = readSourceValue (child, names::reverse, Control::reverse, 0.0);
        source.gate = readSourceValue (child, names::gate, Control::gate, 100.0);
        source.probability = readSourceValue (child, names::probability, Control::probability, 100.0);
        source.gainDb = readSourceValue (child, names::gainDb, Control::gain, 0.0);
        source.pitchRange = readSourceValue (child, names::pitchRange, Control::pitch, 0.0);
        source.stretch = readSourceValue (child, names::stretch, Control::stretch, 0.0);
        source.repeat = readSourceValue (child, names::repeat, Control::repeat, 0.0);
        // Start defaults to the loaded source's own start; stop is limited against the already
        // restored start.
        source.start = state::limitRegionStart (readDouble (child, names::start, source.start));
        source.stop = state::limitRegionStop (readDouble (child, names::stop, 1.0), source.start);
        // A copy is taken under the lock, so the parameter sync below runs without holding it.
        copy = source;
    }

    processor.syncSourceParameters (copy);
}
} // namespace

void SlivverAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree tree (names::root);
    tree.setProperty (names::version, state::currentVersion, nullptr);
    // Global flags are stored from their atomics, the master and EQ values from the parameters'
    // normalised values.
    tree.setProperty (names::chopDivision, chopDivision.load(), nullptr);
    tree.setProperty (names::playRandomParts, playRandomParts.load(), nullptr);
    tree.setProperty (names::masterControl, masterControl.load(), nullptr);
    tree.setProperty (names::masterVolume, state::doubleAttribute (valueOf (*masterVolumeParameter)),
                      nullptr);
    // Declick is stored as a boolean, on from a normalised value of 0.5 upward.
    tree.setProperty (names::declickEnabled, valueOf (*declickParameter) >= 0.5f, nullptr);

    for (int entry = 0; entry < layout::numEqParameterEntries; ++entry)
        tree.setProperty (state::eqAttributeName (entry),
                          state::doubleAttribute (valueOf (*eqParameters[entry])), nullptr);

    // The seed is written as text and read back through seedFromText.
    tree.setProperty (names::seed, juce::String (seed.load()), nullptr);
    tree.setProperty (names::syncTargetBpm, state::doubleAttribute (syncTargetBpm.load()), nullptr);

    {
        const juce::ScopedLock lock (sourcesLock);
        for (const auto& source : sources)
        {
            juce::ValueTree child (names::source);
            child.setProperty (names::path, source.path, nullptr);
            child.setProperty (names::bpm, state::doubleAttribute (source.bpm), nullptr);
            child.setProperty (names::enabled, source.enabled, nullptr);
            child.setProperty (names::colourIndex, source.colourIndex, nullptr);
            child.setProperty (names::parameterSlot, source.parameterSlot, nullptr);
            child.setProperty (names::reverse, state::doubleAttribute (source.reverse), nullptr);
            child.setProperty (names::gate, state::doubleAttribute (source.gate), nullptr);
            child.setProperty (names::probability, state::doubleAttribute (source.probability), nullptr);
            child.setProperty (names::gainDb, state::doubleAttribute (source.gainDb), nullptr);
            child.setProperty (names::pitchRange, state::doubleAttribute (source.pitchRange), nullptr);
            child.setProperty (names::stretch, state::doubleAttribute (source.stretch), nullptr);
            child.setProperty (names::repeat, state::doubleAttribute (source.repeat), nullptr);
            child.setProperty (names::start, state::doubleAttribute (source.start), nullptr);
            child.setProperty (names::stop, state::doubleAttribute (source.stop), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    // The block is emptied first, so a failed XML conversion leaves it empty.
    destData.reset();
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void SlivverAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Everything that can reject the block happens before anything changes.
    const auto xml = state::parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    // A tree of another root type is rejected before anything changes.
    if (!tree.isValid() || !tree.hasType (names::root))
        return;

    // The sources loaded below come from the host's own project: no change to report.
    restoringState.store (true);

    {
        // The lists are cleared under the sources lock, and colour assignment restarts at 0.
        const juce::ScopedLock lock (sourcesLock);
        sources.clear();
        loadedSources.clear();
        nextColourIndex = 0;
    }
    // Playback indexes and slice state are reset, since they referred to the cleared sources.
    playingSourceIndex.store (-1);
    currentParameterSlot.store (-1);
    sliceActive.store (false);
    retriggerPending.store (true);

    // A missing version or division reads as 1; chopIndexFor maps the stored division by version.
    const int chopIndex = state::chopIndexFor (readInteger (tree, names::version, 1),
                                               readInteger (tree, names::chopDivision, 1));
    // The parameter and the engine's atomic are set together; setPlain bypasses host notification.
    setPlain (*chopSizeParameter, chopSizeParameter->convertTo0to1 ((float) chopIndex));
    chopDivision.store (chopIndex);

    const bool randomParts = readBool (tree, names::playRandomParts, true);
    setPlain (*playRandomPartsParameter, randomParts ? 1.0f : 0.0f);
    playRandomParts.store (randomParts);

    // Master Control stays off while the sources come back, so that each source's
    // own values are restored instead of being copied across.
    const bool restoredMasterControl = readBool (tree, names::masterControl, false);
    masterControl.store (false);
    // Any queued update is cancelled and every pending master value is reset to -1 before the
    // sources load.
    cancelPendingUpdate();
    for (auto& pending : pendingMasterValues)
        pending.store (-1.0f);

    // Without a stored seed the text "1337" is parsed; the reseed flag is raised along with it.
    const auto restoredSeed = state::seedFromText (tree.getProperty (names::seed, "1337").toString());
    setPlain (*seedParameter, seedParameter->convertTo0to1 ((float) restoredSeed));
    seed.store (restoredSeed);
    pendingSeed.store (restoredSeed);
    reseedPending.store (true);

    // The sync target is read now but applied only after the sources exist.
    const double restoredSyncTarget = readDouble (tree, names::syncTargetBpm, 0.0);

    for (const auto& child : tree)
        if (child.hasType (names::source))
            restoreSource (*this, child);

    syncTargetBpm.store (0.0);
    // The stored target is applied only when it is positive and at least one source loaded;
    // otherwise it stays at 0.
    if (restoredSyncTarget > 0.0 && getNumSources() > 0)
        syncAllSourcesToBpm (restoredSyncTarget);

    // Master Control is switched back on only now, after each source has its own values.
    setPlain (*masterControlParameter, restoredMasterControl ? 1.0f : 0.0f);
    masterControl.store (restoredMasterControl);

    setNormalised (*masterVolumeParameter,
                   readDouble (tree, names::masterVolume, masterVolumeParameter->convertTo0to1 (0.0f)));
    // Declick defaults to on when the attribute is missing.
    setPlain (*declickParameter, readBool (tree, names::declickEnabled, true) ? 1.0f : 0.0f);

    // Bands 1..3 share parameters with "eq1".."eq9"; their "eqBand" values come
    // later and win. A missing value keeps the parameter's current one; it is not
    // written back, since a skewed range may not map a value onto itself exactly.
    for (int entry = 0; entry < layout::numEqParameterEntries; ++entry)
    {
        const auto name = state::eqAttributeName (entry);
        auto& parameter = *eqParameters[entry];
        if (tree.hasProperty (name))
            setNormalised (parameter, readDouble (tree, name.toRawUTF8(), valueOf (parameter)));
    }

    // A retrigger is requested again, after the sources have loaded.
    retriggerPending.store (true);
    // restoringState is cleared before the announcement.
    restoringState.store (false);
    announceRestoredState();
}
