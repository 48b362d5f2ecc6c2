#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/SlivverFonts.h"

#include <array>
#include <functional>
#include <vector>

class SlivverAudioProcessor;

/** Everything the window painting needs from the editor, filled in by the editor's
    paint() on every call. Values read from the processor (host tempo, note state,
    playing source, master volume, source count, the live monitor) are not in here:
    paintEditor() reads them from the processor itself.

    Typical use in SlivverAudioProcessorEditor::paint:

        EditorPaintState state;
        state.width = getWidth();
        state.height = getHeight();
        state.page = showInfoPage ? EditorPage::info : showEqPage ? EditorPage::eq
                   : showMixerPage ? EditorPage::mixer : EditorPage::sources;
        state.sourceViewportBounds = sourceViewport.getBounds();
        state.animationPhase = animationPhase;
        state.logoImage = logoImage;
        state.vectorLogo = vectorLogo.get();
        state.selectedEqBand = selectedEqBand;
        state.outputPeak = outputPeak;
        state.paintEqGraph = [this] (juce::Graphics& gr) { ... };   // optional, EQ page
        paintEditor (g, state, audioProcessor);
*/
enum class EditorPage
{
    sources,
    eq,
    mixer,
    info
};

/** A text drawn by paintEditor, with the rectangle it was drawn into (for tests). */
struct PaintedText
{
    juce::String text;
    juce::Rectangle<float> area;
    juce::Colour colour;
};

struct EditorPaintState
{
    int width = 760;
    int height = 620;
    EditorPage page = EditorPage::sources;

    /** Bounds of the source list viewport in editor coordinates (the drop zone). */
    juce::Rectangle<int> sourceViewportBounds;

    /** Radians, advanced by the editor's timer; drives the header and strip pulse. */
    float animationPhase = 0.0f;

    /** The prepared header logo; a null image draws nothing. */
    juce::Image logoImage;

    /** The parsed vector logo for the info card; may be null. Not owned. */
    const juce::Drawable* vectorLogo = nullptr;

    int selectedEqBand = 0;

    /** Mixer footer's current output peak (linear), kept by the editor's timer. */
    float outputPeak = 0.0f;

    /** Title typeface; null draws the title in the fallback font. */
    juce::Typeface::Ptr titleTypeface = getSlivverTypeface();

    /** Draws the EQ graph on the EQ page, between the main panel and the footer. */
    std::function<void (juce::Graphics&)> paintEqGraph;

    /** When set, every text drawn is also recorded here. */
    std::vector<PaintedText>* textLog = nullptr;
};

/** Paints the whole editor window (everything that is not a child control) for the
    page in `state`: background, header, main panel, page drawings, footer and version. */
void paintEditor (juce::Graphics& g, const EditorPaintState& state, const SlivverAudioProcessor& processor);

/** The parts of the window whose pixels change while nothing else does: each rectangle
    holds every pixel its drawing can touch, so repainting it alone shows the change. */
struct EditorLiveRegions
{
    /** The header's accent bar, which follows the pulse on every page. */
    juce::Rectangle<int> pulseBar;

    /** The host tempo box. */
    juce::Rectangle<int> tempoBox;

    /** Sources page: the live output strip with its activity light. */
    juce::Rectangle<int> outputStrip;

    /** Mixer page: the three footer cards (master, active source, output peak). */
    std::array<juce::Rectangle<int>, 3> mixerFooterCards;
};

EditorLiveRegions editorLiveRegions (int width, int height);
