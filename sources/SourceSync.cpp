#include "engine/SlivverAudioProcessor.h"

#include "sources/TempoResampler.h"

#include <cmath>
#include <vector>

namespace
{
/** What the resampling needs of one source, copied under the lock. */
struct WorkItem
{
    juce::String path;
    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    double sampleRate = 44100.0;
    double bpm = 0.0;
};
} // namespace

int SlivverAudioProcessor::syncAllSourcesToBpm (double targetBpm)
{
    if (!(targetBpm > 0.0))
        return 0;

    std::vector<WorkItem> work;
    {
        const juce::ScopedLock lock (sourcesLock);
        work.reserve (loadedSources.size());
        for (const auto& source : loadedSources)
            work.push_back ({ source.path, source.buffer, source.sampleRate, source.bpm });
    }

    int count = 0;

    for (auto& item : work)
    {
        const auto& decoded = item.buffer;
        if (decoded == nullptr || !(item.bpm > 0.0) || !(item.sampleRate > 0.0) ||
            decoded->getNumChannels() < 1 || decoded->getNumSamples() < 1)
            continue;

        // Resampling happens here, outside the lock; the audio thread keeps playing.
        std::shared_ptr<juce::AudioBuffer<float>> synced;
        if (std::abs (item.bpm - targetBpm) < 0.001)
        {
            synced = decoded;
        }
        else
        {
            const int length = slivver::tempoResampledLength (decoded->getNumSamples(), item.bpm, targetBpm);
            synced = std::make_shared<juce::AudioBuffer<float>> (decoded->getNumChannels(), length);
            slivver::resampleToTempo (*decoded, item.bpm, targetBpm, *synced);
        }

        // Found again by path: the list may have changed while we were resampling.
        std::shared_ptr<juce::AudioBuffer<float>> replaced;
        {
            const juce::ScopedLock lock (sourcesLock);
            LoadedSource* target = nullptr;
            for (auto& source : loadedSources)
                if (source.path == item.path)
                {
                    target = &source;
                    break;
                }
            if (target == nullptr)
                for (auto& source : loadedSources)
                    if (source.path.equalsIgnoreCase (item.path))
                    {
                        target = &source;
                        break;
                    }

            if (target == nullptr)
                continue;

            replaced = std::move (target->syncedBuffer);
            target->syncedBuffer = std::move (synced);
            target->syncedBpm = targetBpm;
            ++count;
        }
        // An earlier synced copy is freed here, outside the lock, if nobody else holds it.
    }

    if (count > 0)
    {
        syncTargetBpm.store (targetBpm);
        retriggerPending.store (true);
        // The sync target is saved with the set-up, so the host's project has changed.
        markSetUpChanged();
    }

    return count;
}
