#pragma once

#include "engine/SlivverAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace slivver::testing
{
/** A source record as the loader would leave it, without decoding any audio: the
    row and the editor only read records and parameters. */
inline SlivverAudioProcessor::SourceData makeSourceRecord (int index, const juce::String& path)
{
    SlivverAudioProcessor::SourceData data;
    data.path = path;
    data.colourIndex = index;
    data.parameterSlot = index;
    data.durationSeconds = 4.0;
    data.onsetPosition = 0.1;
    data.start = 0.1;
    data.stop = 1.0;
    data.bpm = 120.0;
    data.waveform.resize (8192);

    for (size_t i = 0; i < data.waveform.size(); ++i)
        data.waveform[i] = (float) (0.2 + 0.7 * std::abs (std::sin ((double) i * 0.003 + index)));

    return data;
}

/** Appends a record to both source lists and writes its slot's parameters, as loading does. */
inline void addSourceRecord (SlivverAudioProcessor& processor, const SlivverAudioProcessor::SourceData& data)
{
    {
        const juce::ScopedLock lock (processor.sourcesLock);
        processor.sources.push_back (data);
        SlivverAudioProcessor::LoadedSource loaded;
        loaded.path = data.path;
        loaded.bpm = data.bpm;
        processor.loadedSources.push_back (loaded);
    }

    processor.syncSourceParameters (data);
}

/** Adds `count` records named /fixtures/loop<i>.wav, slots 0.. in order. */
inline void addSourceRecords (SlivverAudioProcessor& processor, int count)
{
    for (int i = 0; i < count; ++i)
        addSourceRecord (processor, makeSourceRecord (i, "/fixtures/loop" + juce::String (i + 1) + ".wav"));
}

/** A mouse event at (x, y) in `component`, as the framework would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y, juce::ModifierKeys mods = {},
                                 juce::Point<float> downAt = { -1.0f, -1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position (x, y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, downAt.x < 0.0f ? position : downAt, now, 1, downAt.x >= 0.0f);
}

/** Counts a parameter's gesture begins and ends. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};
} // namespace slivver::testing
