#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EditorPainter.h"
#include "ui/EqGraphPainter.h"

void SlivverAudioProcessorEditor::paint (juce::Graphics& g)
{
    EditorPaintState state;
    state.width = getWidth();
    state.height = getHeight();
    state.page = showInfoPage    ? EditorPage::info
                 : showEqPage    ? EditorPage::eq
                 : showMixerPage ? EditorPage::mixer
                                 : EditorPage::sources;
    state.sourceViewportBounds = sourceViewport.getBounds();
    state.animationPhase = animationPhase;
    state.logoImage = logoImage;
    state.vectorLogo = vectorLogo.get();
    state.selectedEqBand = selectedEqBand;
    state.outputPeak = outputPeak;

    if (showEqPage)
        state.paintEqGraph = [this] (juce::Graphics& graphics)
        {
            EqGraphState graph;
            graph.geometry = EqGraphGeometry::forEditorSize (getWidth(), getHeight());
            graph.spectrumDb = spectrumDb.data();
            graph.selectedEqBand = selectedEqBand;
            graph.animationPhase = animationPhase;
            EqGraphPainter (graphics, graph, audioProcessor).paint();
        };

    paintEditor (g, state, audioProcessor);
}
