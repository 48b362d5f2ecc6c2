#pragma once

#include "engine/SlivverAudioProcessor.h"
#include "ui/SlivverSliderLookAndFeel.h"
#include "ui/SourceEnableButton.h"
#include "ui/SourceRowGeometry.h"
#include "ui/SourceRowPainter.h"
#include "ui/StateIconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The seven settings that the rows' copy and paste buttons move between sources. One
    record is shared by every row of every editor in the process, so a setting copied in
    one plug-in window can be pasted in another. */
struct CopiedSourceState
{
    bool valid = false;
    double reverse = 0.0;
    double gate = 100.0;
    double probability = 100.0;
    double gainDb = 0.0;
    double pitchRange = 0.0;
    double stretch = 0.0;
    double repeat = 0.0;
};

extern CopiedSourceState copiedSourceState;

/** One entry of the editor's source list: a header with the enable switch, number and
    file name, the waveform zoom and the tempo box; a waveform strip on which the start
    and stop markers of the playable region are dragged (snapping to the source's beat
    grid), zoomed and panned; and a fold-out panel of seven sliders with copy and paste.

    The editor makes one row per source, fills it once with update(), and calls
    refreshParameterDisplay() on its timer so that host automation shows up. The row
    changes the source only through the processor's parameters. Message thread only.

    SourceRowComponent.cpp holds the controls and their bindings; SourceRowStrip.cpp the
    layout, the painting and the mouse on the waveform strip. Members are public, like
    the editor's, so that tests can inspect the row's state. */
class SourceRowComponent : public juce::Component
{
public:
    explicit SourceRowComponent (SlivverAudioProcessor&);
    ~SourceRowComponent() override;

    /** Shows source `index` (a copy of its record) and keeps `removeCallback`, which the
        remove button posts to the message queue with the index. */
    void update (int index, const SlivverAudioProcessor::SourceData& data,
                 std::function<void (int)> removeCallback);

    /** Shows `tempo` in the tempo box (unless the user is typing in it) with its colours and tooltip. */
    void refreshBpmEditor (double tempo);

    /** Re-reads the enabled flag, region and tempo from the processor (host automation). */
    void refreshParameterDisplay();

    void updateEnabledVisuals();

    /** Repaints what playback changed since the last call: the whole row when it starts
        or stops playing or the slice or beat grid changed, else only the playhead's old
        and new columns. The editor calls it on every timer tick. */
    void refreshPlayback();

    /** Zooms the waveform by `delta` steps (1x .. 32x), centred on the zoom anchor. */
    void changeZoom (int delta);

    bool isExpanded() const noexcept { return expanded; }

    /** Folds the controls panel out or in, as the expand button does, but without
        telling the editor (which restores the state itself after a rebuild). */
    void setExpanded (bool shouldBeExpanded);

    /** The strip's view: its left edge and zoom factor. */
    sourcerow::View view() const noexcept { return { viewStart, zoomFactor }; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    //==============================================================================
    SlivverAudioProcessor& processor;
    SlivverSliderLookAndFeel sliderLookAndFeel;
    SourceEnableButton enableButton;
    juce::TextButton expandButton{ "Source Expand" };
    juce::TextButton removeButton{ "Remove Source" };
    StateIconButton copyButton{ StateIconButton::Kind::Copy };
    StateIconButton pasteButton{ StateIconButton::Kind::Paste };
    juce::Label nameLabel;
    juce::TextEditor bpmEditor{ "Source BPM" };
    juce::TextButton zoomOutButton{ "Waveform Zoom Out" };
    juce::TextButton zoomInButton{ "Waveform Zoom In" };
    juce::Label zoomLabel{ "Waveform Zoom Level", "1x" };
    juce::Slider reverseSlider, gateSlider, probabilitySlider, gainSlider, pitchSlider, stretchSlider,
        repeatSlider;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 7> sliderAttachments;
    std::unique_ptr<juce::ButtonParameterAttachment> enableAttachment;

    int sourceIndex = -1;
    bool enabled = true;
    bool expanded = false;
    juce::Colour colour{ 0x00000000 };
    std::vector<float> waveform;
    juce::String path;
    int zoomStep = 0;
    int zoomFactor = 1;
    double viewStart = 0.0;
    double zoomAnchor = 0.0;
    double panStartView = 0.0;
    float panStartX = 0.0f;
    bool panning = false;
    double durationSeconds = 0.0;
    double onsetPosition = 0.0;
    double start = 0.0;
    double stop = 1.0;
    double bpm = 0.0;
    bool draggingStart = false;
    juce::AudioProcessorParameter* dragParameter = nullptr;
    std::function<void (int)> onRemove;
    std::function<void()> onExpandedChanged;

    /** The parameter slot the attachments were made for (-1: none). The editor compares
        it with the processor to notice a list that changed behind its back. */
    int boundSlot = -1;

    /** Set once the removal has been posted: the row is about to go, and a second click
        must not remove whichever source takes its place. */
    bool removalPosted = false;

    /** The waveform columns as last drawn, reused while nothing they show changes. */
    WaveformLayer waveformLayer;

    /** Background images shared by all rows while any row exists. */
    juce::SharedResourcePointer<RowBackgroundCache> backgroundCache;

    /** The seven sliders in their fixed order (reverse, gate, probability, gain, pitch,
        stretch, repeat). */
    std::array<juce::Slider*, 7> sliders() noexcept;

private:
    /** The playback values a paint shows, read once from the processor. */
    struct Playback
    {
        bool playing = false;
        float sliceStart = 0.0f, sliceEnd = 0.0f, playhead = 0.0f;
        bool sliceReversed = false;
        double gridTempo = 0.0;
    };

    Playback readPlayback() const;

    /** The playhead's pixel column in the strip; empty when not playing or out of view. */
    juce::Rectangle<int> playheadColumn (const Playback&) const;

    Playback shownPlayback;

    void setControlsPanelVisible();
    void commitTempo();
    juce::RangedAudioParameter* findParameter (SlivverAudioProcessor::SourceControl control) const;
    void copySettings();
    void pasteSettings();
    double positionAt (float x) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceRowComponent)
};
