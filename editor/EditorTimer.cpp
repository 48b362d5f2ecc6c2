/*
 * Drives the editor's 30 Hz refresh: each tick advances the animation phase, copies processor
 * state (seed, chop division, button captions, BPM status) into the controls without sending
 * notifications, and rebuilds the source rows only when they no longer match the processor's
 * sources. On the EQ page it also sets which band controls are enabled. The tick ends with
 * repaintChangedRegions, after all the other updates, which repaints only what differs from the
 * previous tick.
 */
#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/Palette.h"

#include <algorithm>

namespace
{
// This is 2π divided by 120 ticks; timerCallback subtracts fullTurn on reaching it, so the phase
// stays within [0, fullTurn).
constexpr float phaseStep = 0.05235988f; // a full turn every 120 ticks (4 s)
constexpr float fullTurn = 6.2831855f;

using Band = SlivverAudioProcessor::EqBandControl;

bool isBandActive (const SlivverAudioProcessor& processor, int band)
{
    return processor.getEqBandValue (band, Band::active) >= 0.5f;
}

/** High pass, low pass and notch: no gain and no dynamic range. An unknown band counts as bell. */
bool isGainlessBand (const SlivverAudioProcessor& processor, int band)
{
    // An out-of-range band, such as a selectedEqBand of -1, is reported as having gain, so the
    // sliders that depend on gain stay enabled.
    if (band < 0 || band >= slivver::layout::numEqBands)
        return false;

    const int type = juce::roundToInt (processor.getEqBandValue (band, Band::type));
    return type == 1 || type == 2 || type == 5;
}

void setTextIfDifferent (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}
} // namespace

void SlivverAudioProcessorEditor::timerCallback()
{
    animationPhase += phaseStep;
    if (animationPhase >= fullTurn)
        animationPhase -= fullTurn;

    ++timerTicks;

    if (showEqPage)
        updateOutputSpectrum();

    // Host automation of the seed shows up here, but never while the user types.
    if (!seedEditor.hasKeyboardFocus (true))
    {
        // Seed and editor are compared as text, so the editor is only rewritten when what it shows
        // differs.
        const juce::String seedText (audioProcessor.seed.load());
        if (seedEditor.getText() != seedText)
            seedEditor.setText (seedText, juce::dontSendNotification);
    }

    // A host that restores a project while the window is open replaces the sources
    // behind the rows' backs: rebuild them then, and only then.
    if (!sourceRowsMatchSources())
        refreshSourceRows();

    for (auto& row : sourceRows)
        if (row != nullptr)
            row->refreshParameterDisplay();

    // The && runs the source scan only while the prompt is up; once every source has a BPM, the
    // ready message is set a single time, because bpmPromptActive is cleared.
    if (bpmPromptActive && !showMissingBpmStatus())
    {
        bpmPromptActive = false;
        statusLabel.setText ("BPM READY - CLICK SYNC", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, Palette::textMuted);
        statusLabel.setTooltip ("All source tempos are set. Click Sync To Host to update them.");
    }

    // JUCE ComboBox ids start at 1, since 0 means nothing is selected, so division 0 is shown as
    // item 1.
    const int chopId = audioProcessor.chopDivision.load() + 1;
    if (chopSizeBox.getSelectedId() != chopId)
        chopSizeBox.setSelectedId (chopId, juce::dontSendNotification);

    setTextIfDifferent (eqEnabledButton, eqEnabledButton.getToggleState() ? "EQ ON" : "EQ OFF");
    setTextIfDifferent (declickButton, declickButton.getToggleState() ? "DECLICK ON" : "DECLICK OFF");

    if (showEqPage)
    {
        // The add button stays enabled only while at least one band is inactive and can be
        // switched on.
        bool anyInactive = false;
        for (int b = 0; b < slivver::layout::numEqBands; ++b)
            anyInactive = anyInactive || !isBandActive (audioProcessor, b);

        addEqBandButton.setEnabled (anyInactive);
        removeEqBandButton.setEnabled (selectedEqBand >= 0 && selectedEqBand < slivver::layout::numEqBands &&
                                       isBandActive (audioProcessor, selectedEqBand));

        // Sliders 1 and 3 are disabled for the band types that isGainlessBand reports.
        const bool hasGain = !isGainlessBand (audioProcessor, selectedEqBand);
        eqBandSliders[1].setEnabled (hasGain);
        eqBandSliders[3].setEnabled (hasGain);
    }

    if (showMixerPage)
        updateMeters();

    repaintChangedRegions();
}

bool SlivverAudioProcessorEditor::showMissingBpmStatus()
{
    juce::StringArray numbers, details;

    for (int i = 0; i < countSources(); ++i)
    {
        const auto record = audioProcessor.getSource (i);

        if (record.bpm > 0.0)
            continue;

        numbers.add (juce::String (i + 1));
        details.add ("Source " + juce::String (i + 1) + " (" +
                     juce::File::createFileWithoutCheckingPath (record.path).getFileName() + ")");
    }

    const int missing = numbers.size();

    if (missing == 0)
        return false;

    // If sources 2 and 5 lack a BPM, the status reads "SET BPM: SOURCES 2, 5"; four missing give
    // "SET BPM: 4 SOURCES". The tooltip still names every one, with its file.
    const juce::String text = missing == 1   ? "SET BPM: SOURCE " + numbers[0]
                              : missing <= 3 ? "SET BPM: SOURCES " + numbers.joinIntoString (", ")
                                             : "SET BPM: " + juce::String (missing) + " SOURCES";

    if (statusLabel.getText() != text)
        statusLabel.setText (text, juce::dontSendNotification);

    if (statusLabel.findColour (juce::Label::textColourId) != Palette::textWarning)
        statusLabel.setColour (juce::Label::textColourId, Palette::textWarning);

    const auto tooltip = "Enter BPM for " + details.joinIntoString (", ") + " before Sync To Host.";
    if (statusLabel.getTooltip() != tooltip)
        statusLabel.setTooltip (tooltip);

    // This keeps timerCallback rescanning on later ticks until it can report the tempos as ready.
    bpmPromptActive = true;
    return true;
}
