/*
 * Paints one source row from a SourceRowPaintState snapshot, drawing each layer over the ones
 * before it. Two caches live outside the paint: RowBackgroundCache keeps finished background
 * gradients per size and playing state, and WaveformLayer keeps the rendered waveform columns
 * until the data, view, width or colour change. paintSourceRow builds a short-lived RowPainter
 * that draws the background and well first. It then draws the grid, region shading, playing slice
 * and waveform clipped to the strip, and finally the markers, zoom overview, playhead, captions
 * and separator. Painting only reads the state, except for the two caches, which it updates.
 */
#include "ui/SourceRowPainter.h"

#include "ui/PaintHelpers.h"
#include "ui/Palette.h"
#include "ui/SlivverFonts.h"
#include "ui/SourceRowPalette.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The colours switch with playing, and the gradient runs corner to corner from (0,0) to
// (width,height), so it is diagonal and depends on both dimensions.
juce::ColourGradient RowBackgroundCache::gradient (int width, int height, bool playing)
{
    return juce::ColourGradient (playing ? RowPalette::rowPlayingTop : RowPalette::rowTop, 0.0f, 0.0f,
                                 playing ? RowPalette::rowPlayingBottom : RowPalette::rowBottom,
                                 (float) width, (float) height, false);
}

// A linear search over at most eight entries keyed on the exact width, height and playing. The
// returned reference points into the vector, so it stays valid only until the next call that adds
// or clears an entry.
const juce::Image& RowBackgroundCache::get (int width, int height, bool playing)
{
    for (const auto& entry : entries)
        if (entry.width == width && entry.height == height && entry.playing == playing)
            return entry.image;

    // A window resized many times leaves old sizes behind; start over rather than grow.
    if (entries.size() >= 8)
        entries.clear();

    // The size is raised to at least 1 so a zero-sized row still gets a valid image, while the
    // gradient keeps the unclamped size. Because the fill covers every pixel, the image needs no
    // alpha channel.
    juce::Image image (juce::Image::RGB, std::max (1, width), std::max (1, height), false,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setGradientFill (gradient (width, height, playing));
        g.fillAll();
    }

    entries.push_back ({ width, height, playing, image });
    return entries.back().image;
}

namespace
{
using namespace sourcerow;

/** Grid lines closer than this are thinned out by doubling the step. */
constexpr double minimumGridSpacing = 7.0;

/** The mirrored waveform's centre line and half height. */
constexpr float waveCentre = 53.0f;
// At full level a column spans y 34.94 to 71.06.
constexpr float waveHalfHeight = 18.06f;

// Holds the Graphics and the state for one paint call only. ww and right fix the strip's pixel
// width and right edge, so every layer measures against the same bounds.
class RowPainter
{
public:
    RowPainter (juce::Graphics& gr, const SourceRowPaintState& st)
        : g (gr)
        , s (st)
        , text (gr, st.textLog)
        , W (st.width)
        , H (st.height)
        , ww (waveformWidth (st.width))
        , right ((double) (stripLeft + ww))
    {
    }

    // The call order is the stacking order: the markers and playhead sit above the shading and
    // waveform, and the separator comes last.
    void paint()
    {
        paintBackground();
        paintWell();

        {
            // The strip's contents stay inside the strip.
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (stripLeft, stripTop, ww, stripHeight);
            paintGrid();
            paintRegion();
            paintPlayingSlice();
            paintWaveform();
        }

        paintMarkers();
        paintZoomOverview();
        paintPlayhead();
        paintSliderCaptions();

        // The separator is the row's bottom pixel line. It is skipped when the width is zero.
        if (W > 0)
        {
            g.setColour (RowPalette::rowSeparator);
            g.fillRect (0, H - 1, W, 1);
        }
    }

private:
    // Maps a source fraction to x with the current view and strip width. Every layer uses this one
    // mapping, so the grid, shading, waveform and markers line up.
    double xOf (double position) const noexcept { return positionToX (position, s.view, ww); }

    // The cached image is used only at a physical scale of exactly 1, where its pixels land one to
    // one on the screen. Any other scale, or a null cache, fills the gradient directly.
    void paintBackground()
    {
        // The gradient is the same for every row of one size: filling it per pixel was
        // most of a row's paint, so it is rendered once and copied.
        if (s.backgroundCache != nullptr && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
        {
            g.setOpacity (1.0f);
            g.drawImageAt (s.backgroundCache->get (W, H, s.playing), 0, 0);
        }
        else
        {
            g.setGradientFill (RowBackgroundCache::gradient (W, H, s.playing));
            g.fillRect (0, 0, W, H);
        }

        // The left colour strip is drawn before the veil, so a disabled row darkens it further on
        // top of its lower alpha.
        g.setColour (s.colour.withAlpha ((juce::uint8) (s.enabled ? 0xd9 : 0x40)));
        g.fillRect (0, 0, 3, H);

        if (!s.enabled)
        {
            g.setColour (RowPalette::disabledVeil);
            g.fillRect (0, 0, W, H);
        }

        if (s.playing)
        {
            g.setColour (s.colour.withAlpha ((juce::uint8) 0xd9));
            // The outline is inset by one pixel, and its size is clamped at 0 so a row narrower
            // than 2 pixels gets no negative rectangle.
            g.drawRoundedRectangle (1.0f, 1.0f, (float) std::max (0, W - 2), (float) std::max (0, H - 2),
                                    4.0f, 1.5f);
        }
    }

    void paintWell()
    {
        g.setColour (RowPalette::waveformWell);
        g.fillRoundedRectangle ((float) stripLeft, (float) stripTop, (float) ww, (float) stripHeight, 3.0f);
    }

    void paintGrid()
    {
        // The step is a source fraction. At zoom 1 and ww 500, a step of 0.01 is 5 px, below the 7
        // px limit, so it doubles once to 0.02, which is 10 px.
        double step = gridStep (s.view.zoomFactor, s.gridTempo, s.durationSeconds);

        // A zero, negative or NaN step all fail this test and draw no grid.
        if (!(step > 0.0))
            return;

        // Never more lines than one per 7 pixels, however long the source.
        while (step * s.view.zoomFactor * ww < minimumGridSpacing)
            step *= 2.0;

        // Line indices count from the onset. With onset 0.1, step 0.05, view start 0.2 and
        // visibleFraction() 0.2, k runs from 2 to 6. The k = 0 line at the onset gets the stronger
        // origin colour whenever it is in view.
        const double first = std::ceil ((s.view.start - s.onsetPosition) / step);
        const double last = std::floor ((s.view.start + s.view.visibleFraction() - s.onsetPosition) / step);

        for (double k = first; k <= last; k += 1.0)
        {
            const int x = juce::roundToInt (xOf (s.onsetPosition + k * step));
            g.setColour (k == 0.0 ? RowPalette::gridOrigin : RowPalette::gridLine);
            g.fillRect (x, stripTop, 1, stripHeight);
        }
    }

    // Shades from the strip's left edge to START and from STOP to the strip's right edge, then
    // tints between them. Each span is clamped to the strip, so a marker scrolled out on the left
    // gives the first shade zero width.
    void paintRegion()
    {
        const double startX = xOf (s.start);
        const double stopX = xOf (s.stop);

        g.setColour (RowPalette::outsideShade);
        g.fillRect (juce::Rectangle<double> ((double) stripLeft, (double) stripTop,
                                             std::clamp (startX - stripLeft, 0.0, (double) ww),
                                             (double) stripHeight)
                        .toFloat());

        const double shadeFrom = std::clamp (stopX, (double) stripLeft, right);
        g.fillRect (
            juce::Rectangle<double> (shadeFrom, (double) stripTop, right - shadeFrom, (double) stripHeight)
                .toFloat());

        const double x1 = std::max (startX, (double) stripLeft);
        const double x2 = std::min (stopX, right);
        g.setColour (s.colour.withAlpha ((juce::uint8) 0x0f));
        g.fillRect (
            juce::Rectangle<double> (x1, (double) stripTop, std::max (0.0, x2 - x1), (double) stripHeight)
                .toFloat());
    }

    void paintPlayingSlice()
    {
        if (!s.playing)
            return;

        // The slice is clamped to 0..1 with its end never before its start. The std::max below
        // gives it at least 2 px of width, so a zero-length slice still shows.
        const double sliceStart = std::clamp ((double) s.sliceStart, 0.0, 1.0);
        const double sliceEnd = std::clamp ((double) s.sliceEnd, sliceStart, 1.0);
        const double x1 = xOf (sliceStart);
        const double x2 = xOf (sliceEnd);

        g.setColour (s.colour.withAlpha ((juce::uint8) 0x38));
        g.fillRect (
            juce::Rectangle<double> (x1, (double) stripTop, std::max (2.0, x2 - x1), (double) stripHeight)
                .toFloat());
    }

    void paintWaveform()
    {
        if (s.waveform == nullptr || s.waveform->empty())
            return;

        // The colour is part of the layer's cache key, so changing between playing, enabled and
        // disabled redraws the columns at the new alpha.
        const float factor = s.playing ? 1.0f : (s.enabled ? 0.58f : 0.1f);
        const auto colour = withAlphaFraction (s.colour, factor);

        WaveformLayer scratch;
        // Without a kept layer, the scratch layer's null data pointer fails the check below. The
        // columns are then drawn on every paint and thrown away.
        auto& layer = s.waveformLayer != nullptr ? *s.waveformLayer : scratch;

        // The image is reused only while all six inputs match. Data changed in place keeps the
        // same pointer and size, so that case relies on WaveformLayer::invalidate().
        if (layer.data != s.waveform || layer.size != s.waveform->size() || layer.viewStart != s.view.start ||
            layer.zoomFactor != s.view.zoomFactor || layer.width != ww || layer.colour != colour)
            drawWaveformColumns (layer, colour);

        // Images are drawn at the current colour's opacity.
        g.setOpacity (1.0f);
        g.drawImageAt (layer.image, stripLeft, stripTop);
    }

    /** One column per strip pixel, each as tall as the loudest overview value it covers,
        mirrored around y 53; the partly covered pixels at both ends are blended by how
        much of them the column covers, as a filled rectangle would be. */
    void drawWaveformColumns (WaveformLayer& layer, juce::Colour colour)
    {
        const auto& values = *s.waveform;
        const int n = (int) values.size();
        const int columns = std::max (1, ww);

        // A new image is made only when the width changes, and its height is always stripHeight.
        // Otherwise the image is cleared, because silent columns are skipped and would keep their
        // old pixels.
        if (!layer.image.isValid() || layer.image.getWidth() != columns)
            layer.image =
                juce::Image (juce::Image::ARGB, columns, stripHeight, true, juce::SoftwareImageType());
        else
            layer.image.clear (layer.image.getBounds());

        // Gives the source fraction per pixel. For example, ww 400 at zoom 2 gives 1/800.
        const double perColumn = 1.0 / ((double) columns * (double) s.view.zoomFactor);
        const juce::Image::BitmapData pixels (layer.image, juce::Image::BitmapData::writeOnly);

        for (int i = 0; i < columns; ++i)
        {
            const double t0 = s.view.start + i * perColumn;
            const double t1 = s.view.start + (i + 1) * perColumn;
            // With 1600 values and view start 0, column 0 covers 0 to 1/800, giving first 0 and
            // end 2, so it takes the peak of values 0 and 1. end is forced past first, so every
            // column reads at least one value when zoomed past the data's resolution.
            const int first = std::clamp ((int) std::floor (t0 * n), 0, n - 1);
            const int end = std::max (std::min ((int) std::ceil (t1 * n), n), first + 1);

            float v = 0.0f;
            for (int j = first; j < end; ++j)
                v = std::max (v, values[(size_t) j]);

            v = std::min (v, 1.0f);

            // Zero, negative and NaN peaks all leave the column transparent.
            if (!(v > 0.0f))
                continue;

            const float top = waveCentre - waveHalfHeight * v;
            const float bottom = waveCentre + waveHalfHeight * v;

            for (int row = 0; row < stripHeight; ++row)
            {
                const float y = (float) (stripTop + row);
                // Coverage is the overlap of the pixel row from y to y + 1 with the span from top
                // to bottom. For v 0.5, top is 43.97, so the row at y 43 gets 0.03 of the alpha
                // and rows fully inside get all of it. y is in row coordinates, and the image is
                // drawn at stripTop to match.
                const float coverage = std::min (bottom, y + 1.0f) - std::max (top, y);

                if (coverage > 0.0f)
                    pixels.setPixelColour (i, row, colour.withMultipliedAlpha (std::min (coverage, 1.0f)));
            }
        }

        // The inputs are recorded only after drawing, so the next paint can skip the redraw when
        // nothing changed.
        layer.data = s.waveform;
        layer.size = values.size();
        layer.viewStart = s.view.start;
        layer.zoomFactor = s.view.zoomFactor;
        layer.width = ww;
        layer.colour = colour;
    }

    // Each marker is a bracket from y 29 to 77: START's arms point right and STOP's point left. A
    // marker is drawn only when its x lies on the strip, and its caption sits below at y 78.
    void paintMarkers()
    {
        const double startX = xOf (s.start);
        const double stopX = xOf (s.stop);
        const double gap = stopX - startX;
        const auto markerColour = s.colour.brighter (0.45f);
        const auto font = makeSlivverFont (9.0f);
        g.setColour (markerColour);

        if (startX >= stripLeft && startX <= right)
        {
            const auto x = (float) startX;
            g.drawLine (x, 29.0f, x, 77.0f, 3.0f);
            g.drawLine (x, 30.0f, x + 12.0f, 30.0f, 3.0f);
            g.drawLine (x, 76.0f, x + 12.0f, 76.0f, 3.0f);

            // Far apart, START's caption starts 3 px left of the marker, held at 42 near the left
            // edge and at W - 94 near the right. Close together, it ends beside the marker on its
            // left, and its box never starts before 42, since max(ix, 95) - 53 is at least 42.
            const int ix = (int) startX;

            // Markers close together: the caption stands outside the region, left of the marker.
            if (gap < 92.0)
                text.draw ("START",
                           juce::Rectangle<float> ((float) (std::max (ix, 95) - 53), 78.0f, 46.0f, 12.0f),
                           font, markerColour, juce::Justification::centredRight);
            else
                text.draw ("START",
                           juce::Rectangle<float> ((float) (ix >= 45 ? std::min (W - 94, ix - 3) : 42), 78.0f,
                                                   44.0f, 12.0f),
                           font, markerColour, juce::Justification::centredLeft);
        }

        if (stopX >= stripLeft && stopX <= right)
        {
            const auto x = (float) stopX;
            g.setColour (markerColour);
            g.drawLine (x, 29.0f, x, 77.0f, 3.0f);
            g.drawLine (x - 12.0f, 30.0f, x, 30.0f, 3.0f);
            g.drawLine (x - 12.0f, 76.0f, x, 76.0f, 3.0f);

            // Close together, STOP's caption starts 7 px right of the marker, capped at W - 57.
            // Far apart, it is right-justified in a 40 px box from ix - 37, ending 3 px past the
            // marker and held at 86 near the left edge.
            const int ix = (int) stopX;

            if (gap < 92.0)
                text.draw ("STOP",
                           juce::Rectangle<float> ((float) std::min (ix + 7, W - 57), 78.0f, 40.0f, 12.0f),
                           font, markerColour, juce::Justification::centredLeft);
            else
                text.draw ("STOP",
                           juce::Rectangle<float> ((float) (ix >= 123 ? std::min (W - 57, ix - 37) : 86),
                                                   78.0f, 40.0f, 12.0f),
                           font, markerColour, juce::Justification::centredRight);
        }
    }

    // A track spans the strip, and the thumb starts at the view start's share of it with a width
    // of ww / zoomFactor. For example, ww 400, zoom 4 and start 0.5 put a 100 px thumb at
    // stripLeft + 200.
    void paintZoomOverview()
    {
        g.setColour (s.colour.withAlpha ((juce::uint8) 0x3d));
        g.fillRoundedRectangle ((float) stripLeft, 95.0f, (float) ww, 2.0f, 1.0f);
        g.setColour (s.colour.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle ((float) (stripLeft + s.view.start * ww), 94.0f,
                                (float) ww / (float) s.view.zoomFactor, 4.0f, 2.0f);
    }

    void paintPlayhead()
    {
        if (!s.playing)
            return;

        // Uses the same clamp and range test as SourceRowComponent::playheadColumn, so the
        // one-pixel column repainted there is the column drawn here.
        const double x = xOf (std::clamp ((double) s.playhead, 0.0, 1.0));

        if (x < stripLeft || x > right)
            return;

        // A reversed slice shows its playhead in the source colour.
        g.setColour (s.sliceReversed ? s.colour : Palette::white);
        g.fillRect (juce::roundToInt (x), stripTop, 1, stripHeight);
    }

    void paintSliderCaptions()
    {
        if (!s.expanded)
            return;

        const auto font = makeSlivverFont (11.5f);
        const auto colour = s.enabled ? Palette::textMuted : RowPalette::captionDisabled;
        // q and t split W - 42 into four and three columns from x 24, the same split
        // SourceRowComponent::resized uses, so each caption is centred over its slider. With W
        // 442, q is 100: the caption spans 24 to 124 and the slider spans 29 to 119.
        const int q = (W - 42) / 4;
        const int t = (W - 42) / 3;
        static const char* const upper[] = { "REV", "GATE", "PROB", "GAIN" };
        static const char* const lower[] = { "PITCH", "STRETCH", "REPEAT" };

        for (int k = 0; k < 4; ++k)
            text.draw (upper[k], juce::Rectangle<float> ((float) (24 + k * q), 104.0f, (float) q, 18.0f),
                       font, colour, juce::Justification::centred);

        for (int k = 0; k < 3; ++k)
            text.draw (lower[k], juce::Rectangle<float> ((float) (24 + k * t), 179.0f, (float) t, 18.0f),
                       font, colour, juce::Justification::centred);
    }

    juce::Graphics& g;
    const SourceRowPaintState& s;
    TextPainter text;
    const int W, H, ww;
    const double right;
};

} // namespace

// Builds a fresh painter per call. Nothing carries over between paints except the two caches
// reached through the state.
void paintSourceRow (juce::Graphics& g, const SourceRowPaintState& state)
{
    RowPainter (g, state).paint();
}
