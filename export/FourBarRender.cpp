/*
 * Renders beats of the instrument offline into a WAV file. renderToFile first checks the settings.
 * It then builds a separate processor with createRenderCopy, which takes the live instance's
 * sources, seed, chop and output settings while the live processor is only read.
 * renderEngineToFile prepares that copy at the render rate and plays one note held from the first
 * sample. It writes blocks until the frame count from renderLengthInFrames is reached, dropping
 * the pitch shifter's latency from the start. renderFourBars sets only the tempo and rate and
 * keeps every other RenderSettings default.
 */
#include "export/FourBarRender.h"

#include "engine/SlivverAudioProcessor.h"

#include <cmath>

namespace slivver
{
namespace
{
// Size of a plain PCM WAV header, used by the final file-size check.
constexpr int wavHeaderBytes = 44;

bool settingsInRange (const RenderSettings& settings) noexcept
{
    // Written so that NaN fails every test.
    return settings.tempo >= minRenderTempo && settings.tempo <= maxRenderTempo &&
           settings.sampleRate >= minRenderSampleRate && settings.sampleRate <= maxRenderSampleRate &&
           settings.beats > 0 && (settings.numChannels == 1 || settings.numChannels == 2);
}

void copyParameterValue (const juce::AudioProcessorParameter& from, juce::AudioProcessorParameter& to)
{
    // setValue writes the normalised value without notifying listeners.
    to.setValue (from.getValue());
}

juce::MidiBuffer noteOnAtStart()
{
    juce::MidiBuffer midi;
    // One note-on on channel 1 (note 60, velocity 100) at sample 0 and no note-off, so the note
    // stays held for the whole render.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    return midi;
}
} // namespace

juce::int64 renderLengthInFrames (int beats, double tempo, double sampleRate) noexcept
{
    if (!(tempo > 0.0) || !(sampleRate > 0.0) || beats <= 0)
        return 0;
    // For example, 16 beats at 120 BPM and 48000 Hz give 16 × 0.5 × 48000 = 384000 frames.
    return std::llround (beats * 60.0 / tempo * sampleRate);
}

juce::File defaultExportFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Quillon - Slivver")
        .getChildFile ("Exports");
}

juce::File nextExportFile (const juce::File& folder, juce::Time clickTime)
{
    // getNonexistentChildFile appends a number when the name is taken, so two exports made in the
    // same minute get different files.
    return folder.getNonexistentChildFile ("QSV_" + clickTime.formatted ("%d-%m-%y_%H%M"), ".wav", false);
}

std::unique_ptr<SlivverAudioProcessor> createRenderCopy (const SlivverAudioProcessor& live, double tempo,
                                                         int numChannels)
{
    // A fresh processor has its own parameters and playback state, so rendering never advances the
    // live instance's scheduler.
    auto engine = std::make_unique<SlivverAudioProcessor>();

    // A mono render switches the copy's output bus to mono; renderEngineToFile rejects any channel
    // mismatch.
    if (numChannels == 1)
        engine->setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono());

    // Both lists in one go, so that a source removed meanwhile cannot leave the
    // copy's records and audio out of step.
    {
        const juce::ScopedLock lock (live.sourcesLock);
        // With no sources the copy is null, and renderToFile returns false.
        if (live.sources.empty() || live.loadedSources.empty())
            return {};

        engine->sources = live.sources;
        engine->loadedSources = live.loadedSources;
    }

    // The fresh parameters still hold their defaults, so each copied record writes its slot's
    // values silently.
    for (const auto& source : engine->sources)
        engine->syncSourceParameters (source);

    engine->chopDivision.store (live.chopDivision.load());
    engine->playRandomParts.store (live.playRandomParts.load());
    // pendingSeed also takes the live seed because the new processor starts with reseedPending
    // set.
    engine->seed.store (live.seed.load());
    engine->pendingSeed.store (live.seed.load());

    // All 58 EQ entries: bands 1..3 list the low/mid/high parameters again, which
    // only copies those values twice.
    for (int entry = 0; entry < layout::numEqParameterEntries; ++entry)
        copyParameterValue (*live.eqParameters[entry], *engine->eqParameters[entry]);
    copyParameterValue (*live.masterVolumeParameter, *engine->masterVolumeParameter);
    copyParameterValue (*live.declickParameter, *engine->declickParameter);

    engine->hostBpm.store (tempo);

    // Sources are resynced only when at least one lacks a synced buffer within 0.01 BPM of the
    // render tempo and the live instance's sync target is that tempo. Rendering at 140 BPM while
    // the live target is 120 therefore keeps the sources as they are.
    bool allSyncedToTempo = true;
    for (const auto& loaded : engine->loadedSources)
        if (loaded.syncedBuffer == nullptr || !(std::abs (loaded.syncedBpm - tempo) < 0.01))
            allSyncedToTempo = false;

    if (!allSyncedToTempo && std::abs (live.syncTargetBpm.load() - tempo) < 0.01)
        engine->syncAllSourcesToBpm (tempo);

    return engine;
}

bool renderEngineToFile (SlivverAudioProcessor& engine, const juce::File& file,
                         const RenderSettings& settings)
{
    // The copy must have exactly the requested channel count, because the writer below reads
    // channels 0 and numChannels - 1.
    if (!settingsInRange (settings) || engine.getTotalNumOutputChannels() != settings.numChannels)
        return false;

    const auto totalFrames = renderLengthInFrames (settings.beats, settings.tempo, settings.sampleRate);

    engine.hostBpm.store (settings.tempo);
    // The rate and block size are set before prepareToPlay so that the processor's own
    // getSampleRate agrees with the render.
    engine.setRateAndBufferSizeDetails (settings.sampleRate, renderBlockSize);
    engine.prepareToPlay (settings.sampleRate, renderBlockSize);
    // Latency is read after prepareToPlay, and a negative value counts as 0.
    const juce::int64 latency = std::max (0, engine.getLatencySamples());

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // Truncating to zero removes an older, longer file's bytes beyond the new data.
    if (stream->failedToOpen() || !stream->setPosition (0) || stream->truncate().failed())
        return false;

    // JUCE 7: the writer takes the stream only when it is created.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), settings.sampleRate, (unsigned int) settings.numChannels, exportBitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer now owns and deletes the stream; if creating the writer failed, the unique_ptr
    // still deleted it.
    stream.release();

    juce::AudioBuffer<float> buffer (settings.numChannels, renderBlockSize);
    const auto firstBlockMidi = noteOnAtStart();
    juce::int64 written = 0;
    bool writeFailed = false;

    for (juce::int64 block = 0; written < totalFrames; ++block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (block == 0)
            midi = firstBlockMidi;

        engine.processBlock (buffer, midi);

        // The first `latency` samples are the pitch shifter's start-up delay.
        const int skip =
            (int) juce::jlimit<juce::int64> (0, renderBlockSize, latency - block * renderBlockSize);
        // The last block is cut to the frames still missing.
        const int count = (int) std::min<juce::int64> (renderBlockSize - skip, totalFrames - written);

        if (count > 0)
        {
            // For mono, both pointers name channel 0 and the writer reads only the first.
            const float* channels[2] = { buffer.getReadPointer (0, skip),
                                         buffer.getReadPointer (settings.numChannels - 1, skip) };
            if (!writer->writeFromFloatArrays (channels, settings.numChannels, count))
            {
                writeFailed = true;
                break;
            }
            written += count;
        }

        // Progress is reported after every block, including blocks that were skipped entirely for
        // latency.
        if (settings.onProgress)
            settings.onProgress ((double) written / (double) totalFrames);
    }

    writer.reset(); // completes the header and closes the file

    if (writeFailed)
        return false;

    // Every frame must have reached the disk: a full disk leaves a short file
    // that would otherwise pass for a finished render.
    const auto dataBytes = totalFrames * settings.numChannels * (exportBitsPerSample / 8);
    // The max requires at least one byte beyond the header even when the computed data size is 0.
    return file.existsAsFile() &&
           file.getSize() >= std::max<juce::int64> (wavHeaderBytes + 1, wavHeaderBytes + dataBytes);
}

bool renderToFile (const SlivverAudioProcessor& live, const juce::File& file, const RenderSettings& settings)
{
    if (!settingsInRange (settings))
        return false;

    auto engine = createRenderCopy (live, settings.tempo, settings.numChannels);
    if (engine == nullptr)
        return false;

    return renderEngineToFile (*engine, file, settings);
}

bool renderFourBars (const SlivverAudioProcessor& live, const juce::File& targetFile, double tempo,
                     double sampleRate)
{
    // Beats, channel count and progress keep their RenderSettings defaults.
    RenderSettings settings;
    settings.tempo = tempo;
    settings.sampleRate = sampleRate;
    return renderToFile (live, targetFile, settings);
}

} // namespace slivver
