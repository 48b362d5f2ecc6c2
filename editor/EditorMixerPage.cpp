/*
 * Builds the mixer page's channel strips and drives their meters and the mix bus monitor from the
 * processor's output analysis ring. createMixerPage makes the master strip and the monitor once.
 * rebuildMixerStrips empties mixerContent, makes a strip for each source with a gain parameter,
 * then adds the monitor back, so the monitor must already exist to reappear. updateMeters feeds
 * the recent output peak to the master meter and to the playing source's strip, while every other
 * source meter falls.
 */
#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float meterFallPerTick = 0.78f; // a meter loses 22% of its level per tick
constexpr float meterStillThreshold = 0.002f;
constexpr int recentBuckets = 12; // about 94 ms of output

/** A meter jumps up to the target and falls by 22% per tick; only its column is repainted. */
void moveMeter (MixerStripComponent& strip, float target)
{
    const float next = std::max (strip.meterLevel * meterFallPerTick, target);

    // Steps of 0.002 or less are skipped, so a meter at rest causes no repaint. From 0.5 with a
    // target of 0, the level goes to 0.39, then 0.304.
    if (std::abs (next - strip.meterLevel) <= meterStillThreshold)
        return;

    strip.meterLevel = next;
    const juce::Rectangle<int> meterArea (strip.getWidth() - 27, 73, 18, strip.getHeight() - 145);

    if (!meterArea.isEmpty())
        strip.repaint (meterArea);
}
} // namespace

void SlivverAudioProcessorEditor::createMixerPage()
{
    masterStrip = std::make_unique<MixerStripComponent> (*audioProcessor.masterVolumeParameter, "MASTER",
                                                         "OUTPUT", Palette::accent, true);
    addAndMakeVisible (*masterStrip);

    mixerMonitor = std::make_unique<MixerMonitorComponent>();
    mixerMonitor->setName ("Mix Bus Monitor");
    mixerContent.addAndMakeVisible (*mixerMonitor);
}

void SlivverAudioProcessorEditor::rebuildMixerStrips()
{
    // Children are detached before the strips that own them are destroyed.
    for (int i = mixerContent.getNumChildComponents(); --i >= 0;)
        mixerContent.removeChildComponent (i);

    while (!mixerStrips.empty())
        mixerStrips.pop_back();

    const int numSources = countSources();

    for (int i = 0; i < numSources; ++i)
    {
        juce::RangedAudioParameter* gain = nullptr;
        {
            // The lock covers only reading the slot. A slot outside 0 to maxSources - 1 leaves
            // gain null.
            const juce::ScopedLock lock (audioProcessor.sourcesLock);

            if (i < (int) audioProcessor.sources.size())
            {
                const int slot = audioProcessor.sources[(size_t) i].parameterSlot;

                if (slot >= 0 && slot < SlivverAudioProcessor::maxSources)
                    gain = audioProcessor
                               .sourceParameters[slot][(int) SlivverAudioProcessor::SourceControl::gain];
            }
        }

        // A source without a parameter slot has nothing a fader could move.
        if (gain == nullptr)
            continue;

        const auto record = audioProcessor.getSource (i);
        auto strip = std::make_unique<MixerStripComponent> (
            *gain, "SOURCE " + juce::String (i + 1).paddedLeft ('0', 2),
            juce::File::createFileWithoutCheckingPath (record.path).getFileNameWithoutExtension(),
            Palette::sourceColour (record.colourIndex), false);
        mixerContent.addAndMakeVisible (*strip);
        mixerStrips.push_back (std::move (strip));
    }

    if (mixerMonitor != nullptr)
        mixerContent.addAndMakeVisible (*mixerMonitor);
}

void SlivverAudioProcessorEditor::updateMeters()
{
    constexpr int numBuckets = slivver::OutputAnalysisTaps::numMonitorBuckets;
    const auto& taps = audioProcessor.analysisTaps;

    // Entry 255 is the newest bucket; buckets never written yet read as silence.
    float peaks[numBuckets];
    std::uint8_t codes[numBuckets];
    const auto written = taps.monitorWriteIndex.load();

    for (int j = 0; j < numBuckets; ++j)
    {
        if (written >= (std::uint64_t) (numBuckets - j))
        {
            // Entry j reads the bucket written numBuckets - j writes back. With 300 writes, the
            // last entry reads slot 299 modulo the bucket count.
            const auto index = (size_t) ((written - (std::uint64_t) (numBuckets - j)) % numBuckets);
            peaks[j] = taps.monitorPeaks[index].load();
            codes[j] = taps.monitorColours[index].load();
        }
        else
        {
            peaks[j] = 0.0f;
            codes[j] = slivver::OutputAnalysisTaps::noColour;
        }
    }

    const bool notesHeld = audioProcessor.notesHeld.load();
    float recent = 0.0f;

    // The recent peak is the loudest of the last 12 buckets, and 0 when no note is held, so every
    // meter then falls.
    if (notesHeld)
        for (int j = numBuckets - recentBuckets; j < numBuckets; ++j)
            recent = std::max (recent, peaks[j]);

    outputPeak = recent;
    // Only the meters get the value clamped to 0..1, while outputPeak and the monitor get it
    // unclamped.
    const float target = juce::jlimit (0.0f, 1.0f, recent);

    if (masterStrip != nullptr)
        moveMeter (*masterStrip, target);

    // With no notes held, no strip index matches -1.
    const int playing = notesHeld ? audioProcessor.playingSourceIndex.load() : -1;

    for (size_t i = 0; i < mixerStrips.size(); ++i)
        if (mixerStrips[i] != nullptr)
            moveMeter (*mixerStrips[i], (int) i == playing ? target : 0.0f);

    if (mixerMonitor != nullptr)
        mixerMonitor->showLevels (peaks, codes, recent, playing);
}
