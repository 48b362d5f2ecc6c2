#include "engine/SlivverAudioProcessor.h"

SlivverAudioProcessor::SourceData SlivverAudioProcessor::getSource (int index) const
{
    const juce::ScopedLock lock (sourcesLock);
    if (index < 0 || index >= (int) sources.size())
        return {};
    return sources[(size_t) index];
}

int SlivverAudioProcessor::getNumSources() const
{
    const juce::ScopedLock lock (sourcesLock);
    return (int) sources.size();
}

void SlivverAudioProcessor::removeSource (int index)
{
    {
        const juce::ScopedLock lock (sourcesLock);
        if (index < 0 || index >= (int) sources.size() || index >= (int) loadedSources.size())
            return;

        sources.erase (sources.begin() + index);
        loadedSources.erase (loadedSources.begin() + index);

        // The audio thread keeps its own reference to the playing buffer; it lets go of
        // it at its next sample, when the retrigger starts a freshly chosen chop.
        playingSourceIndex.store (-1);
        currentParameterSlot.store (-1);
        syncTargetBpm.store (0.0);
        sliceActive.store (false);
        retriggerPending.store (true);
    }

    markSetUpChanged();
}
