#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EditorPainter.h"
#include "ui/EqGraphPainter.h"

// A tick repaints only what its values changed: repainting the whole window 30 times a
// second cost a tenth of a core or more for a picture in which only the pulse moves.
// Every region below holds all the pixels its drawing can touch, so the window looks
// exactly as a full repaint would draw it.

namespace
{
enum ShownPage
{
    sourcesPage,
    eqPage,
    mixerPage,
    infoPage
};

/** The height the spectrum path gives a level: -90 dB and below lie on the floor. */
float spectrumHeight (float db)
{
    return juce::jlimit (0.0f, 1.0f, (db + 90.0f) / 90.0f);
}
} // namespace

SlivverAudioProcessorEditor::EqGraphInputs SlivverAudioProcessorEditor::readEqGraphInputs() const
{
    EqGraphInputs inputs{};
    size_t k = 0;

    for (const auto* parameter : audioProcessor.eqParameters)
        inputs[k++] = parameter != nullptr ? parameter->getValue() : 0.0;

    for (int b = 0; b < slivver::layout::numEqBands; ++b)
        inputs[k++] = audioProcessor.outputEq.getDynamicGainDb (b);

    inputs[k] = audioProcessor.outputEq.getSampleRate();
    return inputs;
}

void SlivverAudioProcessorEditor::repaintChangedRegions()
{
    for (auto& row : sourceRows)
        if (row != nullptr)
            row->refreshPlayback();

    if (repaintWholeEditorEveryTick)
    {
        shown.valid = false;
        repaint();
        return;
    }

    ShownValues now;
    now.valid = true;
    now.width = getWidth();
    now.height = getHeight();
    now.page = showInfoPage ? infoPage : showEqPage ? eqPage : showMixerPage ? mixerPage : sourcesPage;
    now.numSources = countSources();
    now.hostBpm = audioProcessor.hostBpm.load();
    now.notesHeld = audioProcessor.notesHeld.load();
    now.selectedEqBand = selectedEqBand;

    if (now.page == sourcesPage)
        now.stripLevels = readOutputStripLevels (audioProcessor.analysisTaps);

    if (now.page == mixerPage)
    {
        const auto* volume = audioProcessor.masterVolumeParameter;
        const int playing = audioProcessor.playingSourceIndex.load();
        now.mixerFooter = { volume != nullptr ? volume->get() : 0.0f,
                            now.notesHeld && playing >= 0 ? (float) playing : -1.0f, outputPeak };
    }

    if (now.page == eqPage)
    {
        now.eqInputs = readEqGraphInputs();

        // The spectrum as the path draws it.
        for (size_t i = 0; i < spectrumDb.size(); ++i)
            now.spectrumLevels[i] = spectrumHeight (spectrumDb[i]);
    }

    const auto before = shown;
    shown = now;

    // A new size, page or source list comes with a new layout: all of it is repainted.
    if (!before.valid || now.width != before.width || now.height != before.height ||
        now.page != before.page || now.numSources != before.numSources)
    {
        repaint();
        return;
    }

    // None of these areas has a path running out past its right edge or an anti-aliased
    // line crossing its left edge, so each repaints exactly as a full paint would draw it
    // (see repaintExactly); the identity test holds every one of them to that.
    const auto regions = editorLiveRegions (now.width, now.height);
    repaint (regions.pulseBar);

    // Written as "not equal" so that a NaN always counts as a change.
    if (!(now.hostBpm == before.hostBpm))
        repaint (regions.tempoBox);

    // While a note is held the activity light pulses: the strip is repainted whole then,
    // as the strip's box runs on past the light on both sides.
    if (now.page == sourcesPage &&
        (now.notesHeld || before.notesHeld || now.stripLevels != before.stripLevels))
        repaint (regions.outputStrip);

    if (now.page == mixerPage)
        for (size_t k = 0; k < now.mixerFooter.size(); ++k)
            if (!(now.mixerFooter[k] == before.mixerFooter[k]))
                repaint (regions.mixerFooterCards[k]);

    if (now.page == eqPage)
    {
        const auto geometry = EqGraphGeometry::forEditorSize (now.width, now.height);

        if (now.eqInputs != before.eqInputs || now.spectrumLevels != before.spectrumLevels ||
            now.selectedEqBand != before.selectedEqBand)
            repaint (EqGraphPainter::liveArea (geometry));
        else
            repaint (
                EqGraphPainter::haloArea (geometry, geometry.nodePosition (audioProcessor, selectedEqBand)));
    }
}
