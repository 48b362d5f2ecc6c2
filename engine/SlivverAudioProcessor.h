#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <clap-juce-extensions/clap-juce-extensions.h>

#include "engine/OutputAnalysisTaps.h"
#include "engine/OutputEq.h"
#include "engine/ParameterLayout.h"
#include "engine/PitchShifter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/** The instrument's audio processor: one per plug-in instance.

    Its work is split by concern over several files:
    - SlivverAudioProcessor.cpp: shell, construction and parameter creation.
    - ProcessorParameters.cpp: parameter listener, slot sync, Master Control.
    - ProcessorSources.cpp: the source lists (lookup, removal).
    - playback files in engine/: prepareToPlay, processBlock, scheduler, renderer.
    - sources/: loading, tempo detection and sync to the host tempo.
    - state/: saving and restoring the set-up.
*/
class SlivverAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorParameter::Listener,
                              public juce::AsyncUpdater,
                              // is_clap: JUCE 7.0.5 has no CLAP wrapper type to say so.
                              public clap_juce_extensions::clap_properties
{
public:
    //==============================================================================
    // Scoped, because the three enumerations share names ("enabled", "gain").
    enum class SourceControl
    {
        enabled,
        bpm,
        reverse,
        gate,
        probability,
        gain,
        pitch,
        stretch,
        repeat,
        start,
        stop
    };

    enum class EqControl
    {
        enabled,
        lowFrequency,
        lowGain,
        lowWidth,
        midFrequency,
        midGain,
        midWidth,
        highFrequency,
        highGain,
        highWidth
    };

    enum class EqBandControl
    {
        active,
        type,
        frequency,
        gain,
        width,
        range
    };

    /** The settings of one source, as the editor shows them and the state saves them. */
    struct SourceData
    {
        juce::String path;
        double bpm = 0.0;
        bool enabled = true;
        int colourIndex = 0;
        int parameterSlot = -1;
        std::vector<float> waveform;
        double durationSeconds = 0.0;
        double onsetPosition = 0.0;
        double start = 0.0;
        double stop = 1.0;
        double reverse = 0.0;
        double gate = 100.0;
        double probability = 100.0;
        double gainDb = 0.0;
        double pitchRange = 0.0;
        double stretch = 0.0;
        double repeat = 0.0;
    };

    /** The audio of one source, as the audio thread plays it. Buffers are never
        written after they are published here. */
    struct LoadedSource
    {
        juce::String path;
        std::shared_ptr<juce::AudioBuffer<float>> buffer;
        std::shared_ptr<juce::AudioBuffer<float>> syncedBuffer;
        double sampleRate = 44100.0;
        double bpm = 0.0;
        double syncedBpm = 0.0;
    };

    /** A copy of the last freshly chosen random-mode slice, for repeats. */
    struct LastSliceState
    {
        std::shared_ptr<juce::AudioBuffer<float>> buffer;
        double sourceSampleRate = 44100.0;
        double sliceStart = 0.0;
        double sliceEnd = 0.0;
        double readIncrement = 1.0;
        double gateLength = 0.0;
        float gain = 1.0f;
        bool reversed = false;
        double pitchRatio = 1.0;
    };

    static constexpr int maxSources = slivver::layout::numSourceSlots;
    static constexpr int numSourceControls = slivver::layout::numSourceControls;

    //==============================================================================
    SlivverAudioProcessor();
    ~SlivverAudioProcessor() override;

    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Parameters (ProcessorParameters.cpp)

    /** The editor's way to change one control of one source (by list index). */
    void setSourceParameterValue (int sourceIndex, SourceControl control, double value);

    /** Writes a record's values into its slot's eleven parameters without notifying. */
    void syncSourceParameters (const SourceData& source);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    juce::AudioParameterBool* sourceEnabledParameter (int slot) const noexcept;

    /** Tells an LV2 host every parameter's current value. The LV2 wrapper hears only
        notified changes, so after a restore (which writes values silently) its host
        would otherwise keep showing the values it had before, and a host that has
        just started us would show 0 everywhere (prepareToPlay calls this too). */
    void announceParameterValuesToLv2Host();

    /** Tells the host that the set-up changed outside its automation (a source added
        or removed in the window), so that it marks its project as changed; a CLAP host
        also rereads the values, since the new source's slot was written silently.
        Nothing while a saved state is being restored. Message thread. */
    void markSetUpChanged();

    /** After a restore, which writes every value silently: an LV2 host gets the values
        echoed, a CLAP host is asked to rescan them (VST3 hosts reread them anyway). */
    void announceRestoredState();

    //==============================================================================
    // Source model (ProcessorSources.cpp)

    /** A copy of source `index`, or a default record for an invalid index. */
    SourceData getSource (int index) const;
    int getNumSources() const;

    /** Removes source `index` from both lists; invalid indices do nothing. */
    void removeSource (int index);

    //==============================================================================
    // Loading and sync (sources/)

    bool loadSourceFileInternal (const juce::File& file, bool detectBpm, double bpm, int colourIndex,
                                 int parameterSlot);
    bool loadSourceFile (const juce::File& file);
    int syncAllSourcesToBpm (double targetBpm);

    //==============================================================================
    // Output EQ (engine/ProcessorEq.cpp)

    float getEqBandValue (int band, EqBandControl control) const;
    float getEqMagnitudeAt (float frequencyHz) const;
    slivver::EqSettings readEqSettings() const noexcept;

    /** Records the block's final output for the monitor and the spectrum; called at
        the end of every block, silent ones included. */
    void captureOutputWaveform (const juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================
    // Parameters, owned by juce::AudioProcessor
    juce::RangedAudioParameter* sourceParameters[maxSources][numSourceControls]{};
    juce::AudioParameterChoice* chopSizeParameter = nullptr;
    juce::AudioParameterInt* seedParameter = nullptr;
    juce::AudioParameterBool* playRandomPartsParameter = nullptr;
    juce::AudioParameterBool* masterControlParameter = nullptr;
    juce::AudioParameterFloat* masterVolumeParameter = nullptr;
    juce::AudioParameterBool* declickParameter = nullptr;
    juce::RangedAudioParameter* eqParameters[slivver::layout::numEqParameterEntries]{};

    //==============================================================================
    // Source lists, guarded by sourcesLock
    std::vector<SourceData> sources;
    std::vector<LoadedSource> loadedSources;
    juce::CriticalSection sourcesLock;
    int nextColourIndex = 0;
    juce::AudioFormatManager formatManager;

    //==============================================================================
    // State shared between threads
    std::atomic<double> hostBpm{ 120.0 };
    std::atomic<double> syncTargetBpm{ 0.0 };
    std::atomic<int> chopDivision{ slivver::layout::defaultChopDivision };
    std::atomic<juce::int64> seed{ slivver::layout::defaultSeed };
    std::atomic<juce::int64> pendingSeed{ slivver::layout::defaultSeed };
    std::atomic<bool> reseedPending{ true };
    std::atomic<bool> retriggerPending{ true };
    std::atomic<bool> playRandomParts{ true };
    std::atomic<bool> masterControl{ false };
    std::atomic<bool> propagatingMasterControl{ false };
    /** Set while values the engine already holds are echoed to the host. */
    std::atomic<bool> announcingParameterValues{ false };
    /** Set while setStateInformation runs: its loads are not changes by the user. */
    std::atomic<bool> restoringState{ false };
    std::array<std::atomic<float>, numSourceControls> pendingMasterValues;
    std::atomic<bool> sliceActive{ false };
    std::atomic<bool> notesHeld{ false };
    std::atomic<int> playingSourceIndex{ -1 };
    std::atomic<int> currentParameterSlot{ -1 };
    std::atomic<float> sliceStartFraction{ 0.0f };
    std::atomic<float> sliceEndFraction{ 0.0f };
    std::atomic<float> playheadFraction{ 0.0f };
    std::atomic<bool> sliceReversed{ false };

    /** Index in `sources` of the source of the current random-mode slice (-1 none).
        Written by the audio thread; the listener compares it under sourcesLock. */
    std::atomic<int> currentSourceIndex{ -1 };

    //==============================================================================
    // Output EQ and analysis taps
    slivver::OutputEq outputEq;
    slivver::OutputAnalysisTaps analysisTaps;

    //==============================================================================
    // Audio-thread playback state (engine/ playback files). Touched only by the
    // audio thread, except where a member above says otherwise.
    juce::Random random;
    int heldNoteCount = 0;
    float velocityGain = 1.0f;
    static constexpr juce::int64 noGridIndex = std::numeric_limits<juce::int64>::min();
    juce::int64 lastGridIndex = noGridIndex;
    double freeRunCountdown = 0.0;

    std::shared_ptr<juce::AudioBuffer<float>> currentBuffer;
    double currentSourceSampleRate = 44100.0;
    double readPosition = 0.0;
    double readIncrement = 1.0;
    double pitchRatio = 1.0;
    double sliceStart = 0.0;
    double sliceEnd = 0.0;
    double gateLength = 0.0;
    double gateRemaining = 0.0;
    float sliceGain = 1.0f;
    std::int8_t currentColour = -1;
    LastSliceState lastSlice;
    std::array<std::uint8_t, slivver::OutputAnalysisTaps::colourMapSize> sampleColourMap{};

    /** Pitch shifter state, created by prepareToPlay with the seed in force then. The
        stretcher's output goes through outputBuffer, a block at most at a time. */
    struct QualityPitchState
    {
        slivver::PitchShifter stretcher;
        juce::AudioBuffer<float> outputBuffer;
    };
    std::unique_ptr<QualityPitchState> pitchState;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGain;

    /** Output samples of the current block already passed through the pitch shifter. */
    int shifterFlushedUpTo = 0;

private:
    void createParameters();

    // Playback helpers (ProcessorPlayback.cpp, ProcessorSliceChoice.cpp), audio thread only.
    void handleMidi (const juce::MidiBuffer& midi) noexcept;
    void startNewChop (juce::AudioBuffer<float>& buffer, int sample, double chopBeats, bool randomMode,
                       bool& sequentialGaveUp) noexcept;
    void startRandomChop (double chopBeats) noexcept;
    bool startSequentialSource() noexcept;
    void flushPitchShifter (juce::AudioBuffer<float>& buffer, int upToSample) noexcept;
    void applyMasterVolume (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void publishSliceFractions() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlivverAudioProcessor)
};
