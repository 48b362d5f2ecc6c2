/*
 * Lays out the row's header and, when unfolded, its sliders and buttons. paint copies the row's
 * fields and one read of the processor's playback atomics into a SourceRowPaintState for
 * paintSourceRow. refreshPlayback compares a fresh read with shownPlayback, the values last drawn,
 * to choose between a full repaint and repainting only the playhead's old and new columns. A
 * marker drag is bracketed by beginChangeGesture in mouseDown and endChangeGesture in mouseUp,
 * with dragParameter holding the open gesture; a press on empty strip of a zoomed row pans
 * instead.
 */
#include "ui/SourceRowComponent.h"

#include "ui/ExactRepaint.h"

#include <algorithm>

// The row's layout, its painting and the mouse on its waveform strip: marker drags that
// snap to the source's beat grid, and panning of a zoomed view.

namespace
{
using Control = SlivverAudioProcessor::SourceControl;
} // namespace

//==============================================================================
void SourceRowComponent::resized()
{
    const int W = getWidth();
    // The header height is capped at 30, so an unfolded row keeps the same header.
    const int hh = std::min (getHeight(), 30);

    // Header, cut from both ends: enable switch on the left; margin, tempo box, gap and
    // the zoom group on the right; the name takes what is left.
    enableButton.setBounds (4, 4, 20, std::max (0, hh - 8));

    const int bpmSlotX = W - 6 - 90;
    bpmEditor.setBounds (bpmSlotX + 3, 3, 84, std::max (0, hh - 6));

    // At W 600, the tempo slot starts at 504 and the 104 px zoom group at 392, which leaves the
    // name 356 px from x 28.
    const int zoomX = bpmSlotX - 8 - 104;
    zoomOutButton.setBounds (zoomX + 2, 2, 24, std::max (0, hh - 4));
    zoomLabel.setBounds (zoomX + 28, 0, 46, hh);
    zoomInButton.setBounds (zoomX + 28 + 46 + 2, 2, 24, std::max (0, hh - 4));

    nameLabel.setBounds (28, 0, std::max (0, zoomX - 8 - 28), hh);

    expandButton.setBounds (7, 40, 26, 26);
    removeButton.setBounds (W - 30, 40, 26, 26);

    // A folded row leaves its hidden controls where they were.
    if (!expanded)
        return;

    // Sliders 0 to 3 take four columns and 4 to 6 take three. Each is 10 px narrower than its
    // column and starts 5 px in from the caption column that paintSliderCaptions draws from x 24.
    const int q = (W - 42) / 4;
    const int t = (W - 42) / 3;
    const auto all = sliders();

    for (int k = 0; k < 4; ++k)
        all[(size_t) k]->setBounds (29 + k * q, 124, q - 10, 34);

    for (int k = 0; k < 3; ++k)
        all[(size_t) k + 4]->setBounds (29 + k * t, 199, t - 10, 34);

    copyButton.setBounds (W - 82, 254, 30, 28);
    pasteButton.setBounds (W - 45, 254, 30, 28);
}

void SourceRowComponent::paint (juce::Graphics& g)
{
    // Built afresh on every paint. Only the row's own waveformLayer and the shared background
    // cache persist across paints.
    SourceRowPaintState state;
    state.width = getWidth();
    state.height = getHeight();
    state.colour = colour;
    state.enabled = enabled;
    state.expanded = expanded;
    state.waveform = &waveform;
    state.waveformLayer = &waveformLayer;
    state.backgroundCache = &backgroundCache.get();
    state.view = view();
    state.durationSeconds = durationSeconds;
    state.onsetPosition = onsetPosition;
    state.start = start;
    state.stop = stop;

    const auto playback = readPlayback();
    state.gridTempo = playback.gridTempo;
    state.playing = playback.playing;
    state.sliceStart = playback.sliceStart;
    state.sliceEnd = playback.sliceEnd;
    state.playhead = playback.playhead;
    state.sliceReversed = playback.sliceReversed;

    paintSourceRow (g, state);
}

SourceRowComponent::Playback SourceRowComponent::readPlayback() const
{
    // Each value is read once; they may move between the reads, which at worst draws
    // one frame with the playhead outside the highlighted slice.
    Playback playback;
    const double host = processor.hostBpm.load();
    // The row's tempo wins when it is above 0; otherwise the host's tempo is used.
    playback.gridTempo = bpm > 0.0 ? bpm : host;
    // The sourceIndex test keeps a row with a negative index from ever counting as playing, even
    // if the processor's index holds the same value.
    playback.playing = enabled && processor.notesHeld.load() &&
                       processor.playingSourceIndex.load() == sourceIndex && sourceIndex >= 0;

    if (playback.playing)
    {
        playback.sliceStart = processor.sliceStartFraction.load();
        playback.sliceEnd = processor.sliceEndFraction.load();
        playback.playhead = processor.playheadFraction.load();
        playback.sliceReversed = processor.sliceReversed.load();
    }

    return playback;
}

// Returns the one-pixel column the painter's playhead covers, or an empty rectangle when the row
// is not playing or the playhead is off the strip.
juce::Rectangle<int> SourceRowComponent::playheadColumn (const Playback& playback) const
{
    if (!playback.playing)
        return {};

    // The same arithmetic as the painter's playhead.
    const int width = sourcerow::waveformWidth (getWidth());
    const double x =
        sourcerow::positionToX (std::clamp ((double) playback.playhead, 0.0, 1.0), view(), width);

    if (x < sourcerow::stripLeft || x > (double) (sourcerow::stripLeft + width))
        return {};

    return { juce::roundToInt (x), sourcerow::stripTop, 1, sourcerow::stripHeight };
}

void SourceRowComponent::refreshPlayback()
{
    const auto now = readPlayback();
    const auto& shown = shownPlayback;

    // Written as "not equal" so that a NaN always counts as a change.
    const bool rowChanged = now.playing != shown.playing || !(now.sliceStart == shown.sliceStart) ||
                            !(now.sliceEnd == shown.sliceEnd) || now.sliceReversed != shown.sliceReversed ||
                            !(now.gridTempo == shown.gridTempo);

    if (rowChanged)
    {
        repaint();
    }
    else
    {
        // If only the playhead moved, this repaints the column it left and the column it entered.
        // Nothing is repainted when both are equal, including when both are empty.
        const auto before = playheadColumn (shown);
        const auto after = playheadColumn (now);

        if (before != after)
        {
            repaintExactly (*this, before);
            repaintExactly (*this, after);
        }
    }

    // Stored last, so the next call compares against what this call asked to draw.
    shownPlayback = now;
}

//==============================================================================
double SourceRowComponent::positionAt (float x) const noexcept
{
    return sourcerow::xToPosition ((double) x, view(), sourcerow::waveformWidth (getWidth()));
}

void SourceRowComponent::mouseMove (const juce::MouseEvent& e)
{
    // Only positions over the strip update zoomAnchor, which is clamped to 0..1.
    if (sourcerow::isInsideStrip (e.position.x, e.position.y, sourcerow::waveformWidth (getWidth())))
        zoomAnchor = std::clamp (positionAt (e.position.x), 0.0, 1.0);
}

void SourceRowComponent::mouseDown (const juce::MouseEvent& e)
{
    const int width = sourcerow::waveformWidth (getWidth());
    const float x = e.position.x;
    const float y = e.position.y;

    if (sourceIndex < 0 || !sourcerow::isInsideGrabBand (x, y, width))
        return;

    zoomAnchor = std::clamp (positionAt (x), 0.0, 1.0);

    const auto grab = sourcerow::markerUnderMouse (x, sourcerow::positionToX (start, view(), width),
                                                   sourcerow::positionToX (stop, view(), width));

    if (grab == sourcerow::Grab::none)
    {
        // panStartX and panStartView fix where the gesture began, so each drag step is computed
        // from the press rather than added to the last step.
        if (zoomStep >= 1 && sourcerow::isInsideStrip (x, y, width))
        {
            panning = true;
            panStartX = x;
            panStartView = viewStart;
        }

        return;
    }

    draggingStart = grab == sourcerow::Grab::start;

    // A press that somehow arrives during a drag closes the old gesture first.
    if (dragParameter != nullptr)
        dragParameter->endChangeGesture();

    dragParameter = findParameter (draggingStart ? Control::start : Control::stop);

    if (dragParameter == nullptr)
        return;

    dragParameter->beginChangeGesture();
    // Running the drag at once moves the marker straight to the press point.
    mouseDrag (e);
}

void SourceRowComponent::mouseDrag (const juce::MouseEvent& e)
{
    const int width = sourcerow::waveformWidth (getWidth());

    if (panning)
    {
        // Uses the offset from the press point, so moving back to it restores the original view
        // exactly.
        viewStart =
            sourcerow::pannedViewStart (panStartView, (double) (e.position.x - panStartX), width, zoomFactor);
        repaint();
        return;
    }

    if (dragParameter == nullptr)
        return;

    double p = std::clamp (positionAt (e.position.x), 0.0, 1.0);

    // Alt (Option) places the marker freely.
    if (!e.mods.isAltDown())
    {
        // Uses the same tempo choice as readPlayback. The snap step comes before the painter's
        // doubling, so it can be finer than the grid lines shown.
        const double tempo = bpm > 0.0 ? bpm : processor.hostBpm.load();
        p = sourcerow::snapToGrid (p, onsetPosition,
                                   sourcerow::gridStep (zoomFactor, tempo, durationSeconds));
    }

    const double value =
        draggingStart ? sourcerow::constrainStart (p, stop) : sourcerow::constrainStop (p, start);

    // The parameter takes a 0..1 normalised value. A parameter that is not a RangedAudioParameter
    // is left unchanged, while the row's own start or stop still moves.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (dragParameter))
        ranged->setValueNotifyingHost (ranged->convertTo0to1 ((float) value));

    (draggingStart ? start : stop) = value;
    zoomAnchor = value;
    repaint();
}

void SourceRowComponent::mouseUp (const juce::MouseEvent&)
{
    // Closes any open gesture and ends any pan; a release with nothing open just clears both.
    if (dragParameter != nullptr)
        dragParameter->endChangeGesture();

    dragParameter = nullptr;
    panning = false;
}
