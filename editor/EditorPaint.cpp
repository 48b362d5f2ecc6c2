#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EditorPainter.h"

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
    paintEditor (g, state, audioProcessor);
}
