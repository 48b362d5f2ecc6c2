#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SlivverAudioProcessor;

/** The offline render: a private processor with the live instance's sources and
    settings plays one held note from its reset state, and its output goes into a
    24-bit WAV file. Runs on any thread; the live instance is only read. */
namespace slivver
{
constexpr double minRenderTempo = 20.0;
constexpr double maxRenderTempo = 400.0;
constexpr double minRenderSampleRate = 22050.0;
constexpr double maxRenderSampleRate = 192000.0;
constexpr int renderBlockSize = 512;
constexpr int exportBeats = 16;
constexpr int exportBitsPerSample = 24;

struct RenderSettings
{
    double tempo = 120.0;
    double sampleRate = 44100.0;
    int beats = exportBeats;
    int numChannels = 2; // 1 renders through a mono output bus

    /** Called after every block with the fraction written so far. */
    std::function<void (double)> onProgress;
};

/** Frames of a render: beats at the tempo, rounded to the nearest sample. */
juce::int64 renderLengthInFrames (int beats, double tempo, double sampleRate) noexcept;

/** "Exports" inside "Quillon - Slivver" in the user's documents folder. */
juce::File defaultExportFolder();

/** A new file in `folder` named "QSV_" and the click's local date and time, with
    "_2", "_3"... when that name is taken. Does not create anything. */
juce::File nextExportFile (const juce::File& folder, juce::Time clickTime);

/** A private processor holding copies of the live sources (sharing their audio)
    and settings, set to `tempo`; nullptr when the live instance has no sources. */
std::unique_ptr<SlivverAudioProcessor> createRenderCopy (const SlivverAudioProcessor& live, double tempo,
                                                         int numChannels = 2);

/** Prepares `engine` and writes `settings.beats` beats of its output, from a single
    note-on, into `file` (replacing its content), skipping the engine's reported
    latency. False when the settings are out of range or writing fails. */
bool renderEngineToFile (SlivverAudioProcessor& engine, const juce::File& file,
                         const RenderSettings& settings);

/** Copies the live set-up into a private processor and renders it into `file`. */
bool renderToFile (const SlivverAudioProcessor& live, const juce::File& file, const RenderSettings& settings);

/** The export's four bars (sixteen beats, stereo) at the given tempo and rate. */
bool renderFourBars (const SlivverAudioProcessor& live, const juce::File& targetFile, double tempo,
                     double sampleRate);

} // namespace slivver
