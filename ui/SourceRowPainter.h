#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/EditorPainter.h"
#include "ui/SourceRowGeometry.h"

#include <vector>

/** Row backgrounds (a gradient over the whole row) rendered once per size and playing
    state and copied on every paint: filling the gradient per pixel was most of a row's
    paint. Rows share one width and two heights, so a handful of entries covers all of
    them. The rows hold it through a juce::SharedResourcePointer; message thread only. */
class RowBackgroundCache
{
public:
    const juce::Image& get (int width, int height, bool playing);

    static juce::ColourGradient gradient (int width, int height, bool playing);

private:
    struct Entry
    {
        int width, height;
        bool playing;
        juce::Image image;
    };

    std::vector<Entry> entries;
};

/** The waveform's columns, drawn once into an image and kept by a row between paints:
    it is remade only when the data, the view, the strip width or the colour change. */
struct WaveformLayer
{
    juce::Image image;
    const std::vector<float>* data = nullptr;
    size_t size = 0;
    double viewStart = -1.0;
    int zoomFactor = 0;
    int width = 0;
    juce::Colour colour;

    /** Forces the next paint to redraw the columns (the data changed in place). */
    void invalidate() noexcept { data = nullptr; }
};

/** Everything one source row's painting needs, filled in by SourceRowComponent::paint()
    from the row and the processor's playback values (read once per paint). */
struct SourceRowPaintState
{
    int width = 0;
    int height = sourcerow::foldedHeight;
    juce::Colour colour;
    bool enabled = true;
    bool expanded = false;

    /** Enabled, a note is held and this row's source is the one playing. */
    bool playing = false;

    /** The source's overview, values 0..1; may be null or empty. Not owned. */
    const std::vector<float>* waveform = nullptr;

    sourcerow::View view;
    double durationSeconds = 0.0;
    double onsetPosition = 0.0;
    double start = 0.0;
    double stop = 1.0;

    /** The row's tempo when it has one, else the host's; no grid when not above 0. */
    double gridTempo = 0.0;

    /** The playing slice and playhead as fractions of the source; used only when playing. */
    float sliceStart = 0.0f;
    float sliceEnd = 0.0f;
    float playhead = 0.0f;
    bool sliceReversed = false;

    /** Shared background images; null fills the gradient directly. Not owned. */
    RowBackgroundCache* backgroundCache = nullptr;

    /** The row's kept waveform image; null draws the columns afresh. Not owned. */
    WaveformLayer* waveformLayer = nullptr;

    /** When set, every text drawn is also recorded here (for tests). */
    std::vector<PaintedText>* textLog = nullptr;
};

/** Draws a source row: background, colour strip, veil or playing outline, the waveform
    well with its beat grid, region shading, playing slice and peak waveform, the START
    and STOP markers with captions, the zoom overview, the playhead, the slider captions
    of an unfolded row and the separator. */
void paintSourceRow (juce::Graphics& g, const SourceRowPaintState& state);
