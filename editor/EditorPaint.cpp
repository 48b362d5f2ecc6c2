#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EditorPainter.h"
#include "ui/EqGraphPainter.h"

const float* SlivverAudioProcessorEditor::currentEqResponse()
{
    // 257 evaluations of every band's filter: worth keeping while nothing they read changes.
    if (repaintWholeEditorEveryTick)
        return nullptr; // as before: computed by every paint

    const auto inputs = readEqGraphInputs();

    if (!eqResponseValid || inputs != eqResponseInputs)
    {
        static_assert (std::tuple_size_v<decltype (eqResponseDb)> == EqGraphPainter::numResponsePoints);
        EqGraphPainter::computeResponse (audioProcessor, eqResponseDb.data());
        eqResponseInputs = inputs;
        eqResponseValid = true;
    }

    return eqResponseDb.data();
}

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

    // The graph evaluates its whole response curve each time it is painted: skipped when
    // a repaint (the header's pulse, say) lies elsewhere.
    const auto graphGeometry = EqGraphGeometry::forEditorSize (getWidth(), getHeight());

    if (showEqPage && g.clipRegionIntersects (EqGraphPainter::paintedArea (graphGeometry)))
        state.paintEqGraph = [this, graphGeometry] (juce::Graphics& graphics)
        {
            EqGraphState graph;
            graph.geometry = graphGeometry;
            graph.spectrumDb = spectrumDb.data();
            graph.responseDb = currentEqResponse();
            graph.selectedEqBand = selectedEqBand;
            graph.animationPhase = animationPhase;
            EqGraphPainter (graphics, graph, audioProcessor).paint();
        };

    paintEditor (g, state, audioProcessor);
}
