/*
 * Loads an audio file as a new source: it screens the path, decodes the whole file into memory,
 * analyses it for overview, onset and tempo, then appends a settings record and the decoded audio
 * to the two source lists together under sourcesLock. The lock is released while decoding and
 * analysing; on retaking it only the parameter slot is chosen, the duplicate and capacity checks
 * having been made before decoding. The parameters are updated after the lock is released.
 */
#include "engine/SlivverAudioProcessor.h"

#include "sources/AudioFileDecoding.h"
#include "sources/BpmDetection.h"
#include "sources/RegularFileInputStream.h"
#include "sources/SourceAnalysis.h"

#include <algorithm>
#include <array>

namespace
{
// Lowercasing makes the match case-insensitive, so ".MP3" is accepted.
bool hasAcceptedExtension (const juce::File& file)
{
    // The format manager could read more (".ogg", ".opus", ".bwf"); sources are
    // deliberately limited to these.
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac" ||
           extension == ".mp3";
}
} // namespace

bool SlivverAudioProcessor::loadSourceFileInternal (const juce::File& file, bool detectBpm, double bpm,
                                                    int colourIndex, int parameterSlot)
{
    // Pipes, sockets and devices are refused like missing files: opening or reading
    // them can block the message thread for ever (a saved project pointing at a pipe
    // would freeze the host while it restores).
    const auto path = file.getFullPathName();
    if (path.isEmpty() || !slivver::isRegularFile (file))
        return false;

    if (!hasAcceptedExtension (file))
        return false;

    {
        const juce::ScopedLock lock (sourcesLock);
        // Paths compare without regard to case, so loading the same file twice fails.
        for (const auto& source : sources)
            if (source.path.equalsIgnoreCase (path))
                return false;
        if ((int) sources.size() >= maxSources)
            return false;
    }

    auto reader = slivver::openAudioFileReader (formatManager, file);
    if (reader == nullptr)
        return false;

    const double sampleRate = reader->sampleRate;
    auto buffer = slivver::decodeAudio (*reader, file.getSize());
    if (buffer == nullptr || buffer->getNumSamples() < 1 || buffer->getNumChannels() < 1)
        return false;
    const int numSamples = buffer->getNumSamples();
    // The sample rate was copied from the reader before this, and the reader is not needed once
    // the whole file is decoded.
    reader.reset();

    SourceData data;
    data.path = path;
    data.enabled = true;
    // For example, 441000 samples at 44100 Hz give 10 seconds.
    data.durationSeconds = sampleRate > 0.0 ? numSamples / sampleRate : 0.0;
    auto analysis = slivver::analyseSourceAudio (*buffer, sampleRate);
    data.onsetPosition = analysis.onsetPosition;
    // Playback starts at the detected onset and stops at the end of the source by default.
    data.start = data.onsetPosition;
    data.stop = 1.0;
    // Without detection the caller's tempo is used as given.
    data.bpm = detectBpm ? slivver::detectBpmFromAudio (*buffer, sampleRate) : bpm;

    if (colourIndex >= 0)
    {
        // An explicit colour pushes nextColourIndex past it, so that later automatic colours do
        // not repeat it: restoring index 5 makes the next automatic one at least 6.
        data.colourIndex = colourIndex;
        nextColourIndex = std::max (nextColourIndex, colourIndex + 1);
    }
    else
    {
        data.colourIndex = nextColourIndex++;
    }

    // The parameters need the settings only; the overview goes straight into the list.
    SourceData parameterRecord = data;
    data.waveform = std::move (analysis.overview);

    LoadedSource loaded;
    loaded.path = path;
    loaded.buffer = std::move (buffer);
    loaded.sampleRate = sampleRate;
    loaded.bpm = data.bpm;
    loaded.syncedBpm = 0.0;

    {
        const juce::ScopedLock lock (sourcesLock);

        // Marks the slots held by current sources; out-of-range slots are ignored.
        std::array<bool, (size_t) maxSources> taken{};
        for (const auto& source : sources)
            if (source.parameterSlot >= 0 && source.parameterSlot < maxSources)
                taken[(size_t) source.parameterSlot] = true;

        int slot = -1;
        // The requested slot is used when it is in range and free; otherwise the lowest free slot
        // is taken.
        if (parameterSlot >= 0 && parameterSlot < maxSources && !taken[(size_t) parameterSlot])
            slot = parameterSlot;
        else
            for (int s = 0; s < maxSources && slot < 0; ++s)
                if (!taken[(size_t) s])
                    slot = s;

        // With every slot taken the load fails and neither list grows.
        if (slot < 0)
            return false;

        data.parameterSlot = slot;
        parameterRecord.parameterSlot = slot;
        sources.push_back (std::move (data));
        loadedSources.push_back (std::move (loaded));
    }

    // The slot is copied into parameterRecord above because data has been moved into the list.
    syncSourceParameters (parameterRecord);
    retriggerPending.store (true);
    return true;
}

bool SlivverAudioProcessor::loadSourceFile (const juce::File& file)
{
    const bool loaded = loadSourceFileInternal (file, true, 0.0, -1, -1);
    if (loaded)
    {
        // Only a load through this entry clears the sync target and slice state;
        // loadSourceFileInternal alone leaves them.
        syncTargetBpm.store (0.0);
        sliceActive.store (false);
    }
    return loaded;
}
