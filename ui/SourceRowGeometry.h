#pragma once

#include <algorithm>
#include <cmath>

/** The arithmetic of a source row's waveform strip, shared by the row's mouse handling
    and its painting so that what is drawn is exactly what a click hits.

    Positions inside a source are fractions 0..1 of its length; x values are row pixels.
    The strip spans x = stripLeft .. stripLeft + waveformWidth (rowWidth) and
    y = stripTop .. stripBottom. */
namespace sourcerow
{
constexpr int foldedHeight = 100;
constexpr int unfoldedHeight = 298;

constexpr int stripLeft = 42;
constexpr int stripTop = 32;
constexpr int stripBottom = 74;
constexpr int stripHeight = stripBottom - stripTop;

/** Presses this far above and below the strip still grab a marker. */
constexpr int grabTop = 24;
constexpr int grabBottom = 82;

/** Markers are grabbed at their inward-pointing ticks, within this many pixels. */
constexpr double markerGrabOffset = 6.0;
constexpr double markerGrabRadius = 17.0;

constexpr int maxZoomStep = 5;

/** The smallest distance kept between the start and stop markers. */
constexpr double minimumRegion = 0.0001;

/** Width of the strip in pixels: 1 for any row of 83 pixels or less. */
inline int waveformWidth (int rowWidth) noexcept
{
    return std::max (rowWidth, 83) - 82;
}

/** The visible window of the source at a zoom factor: where it starts and how much it shows. */
struct View
{
    double start = 0.0; // fraction of the source at the strip's left edge
    int zoomFactor = 1; // 1, 2, 4 .. 32

    double visibleFraction() const noexcept { return 1.0 / (double) zoomFactor; }
};

inline double positionToX (double position, View view, int width) noexcept
{
    return stripLeft + (position - view.start) * view.zoomFactor * width;
}

inline double xToPosition (double x, View view, int width) noexcept
{
    return view.start + (x - stripLeft) / (double) width / (double) view.zoomFactor;
}

inline bool isInsideStrip (double x, double y, int width) noexcept
{
    return x >= stripLeft && x < stripLeft + width && y >= stripTop && y < stripBottom;
}

inline bool isInsideGrabBand (double x, double y, int width) noexcept
{
    return x >= stripLeft && x < stripLeft + width && y >= grabTop && y < grabBottom;
}

inline int zoomFactorForStep (int step) noexcept
{
    return 1 << std::clamp (step, 0, maxZoomStep);
}

/** The left edge of the view after zooming to `zoomFactor` around `anchor`: centred on
    it, but never showing anything outside the source. */
inline double viewStartAround (double anchor, int zoomFactor) noexcept
{
    const double visible = 1.0 / (double) zoomFactor;
    return std::clamp (anchor - visible / 2.0, 0.0, 1.0 - visible);
}

/** The left edge of the view while panning: dragging right moves toward the start. */
inline double pannedViewStart (double viewAtPress, double pixelsMoved, int width, int zoomFactor) noexcept
{
    const double visible = 1.0 / (double) zoomFactor;
    return std::clamp (viewAtPress - pixelsMoved / (double) width / (double) zoomFactor, 0.0, 1.0 - visible);
}

/** The beat grid step as a fraction of the source: an eighth note at zoom 1, halving with
    each zoom step down to a sixty-fourth at 8x and above. 0 when tempo or length is unknown. */
inline double gridStep (int zoomFactor, double tempo, double durationSeconds) noexcept
{
    if (!(tempo > 0.0) || !(durationSeconds > 0.0))
        return 0.0;

    return 30.0 / ((double) std::min (zoomFactor, 8) * tempo * durationSeconds);
}

/** The grid line nearest to `position` (halves away from zero); unchanged when step is 0. */
inline double snapToGrid (double position, double onset, double step) noexcept
{
    if (!(step > 0.0))
        return position;

    return onset + step * std::round ((position - onset) / step);
}

/** A start value kept inside 0 .. stop - minimumRegion. */
inline double constrainStart (double position, double stop) noexcept
{
    return position < 0.0 ? 0.0 : std::min (position, stop - minimumRegion);
}

/** A stop value kept inside start + minimumRegion .. 1. */
inline double constrainStop (double position, double start) noexcept
{
    return position < start + minimumRegion ? start + minimumRegion : std::min (position, 1.0);
}

/** Which marker a press grabs, if any. */
enum class Grab
{
    none,
    start,
    stop
};

/** The start marker's grab point lies right of it and the stop marker's left of it (the
    ticks point inward); the start marker wins a tie, so markers on top of each other
    can always be pulled apart. */
inline Grab markerUnderMouse (double mouseX, double startX, double stopX) noexcept
{
    const double dStart = std::abs (mouseX - (startX + markerGrabOffset));
    const double dStop = std::abs (mouseX - (stopX - markerGrabOffset));

    if (dStart > markerGrabRadius && dStop > markerGrabRadius)
        return Grab::none;

    return dStop >= dStart ? Grab::start : Grab::stop;
}
} // namespace sourcerow
