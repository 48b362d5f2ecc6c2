/*
 * Builds a source row's controls and binds them to the processor's per-source parameters. The
 * constructor styles every control once from the slider table. update() then fills the row for one
 * source index, makes parameter attachments for that source's slot and rewires the tempo box and
 * the remove button. refreshParameterDisplay() later re-reads the enabled flag, region and tempo
 * under the processor's lock. Edits reach a source only through its parameters: the attachments
 * carry slider and switch edits, and setSourceParameterValue carries the tempo and pasted
 * settings.
 */
#include "ui/SourceRowComponent.h"

#include "ui/Palette.h"
#include "ui/SlivverFonts.h"
#include "ui/SourceRowPainter.h"
#include "ui/SourceRowPalette.h"

#include <algorithm>
#include <cmath>

// The one record the header declares extern; valid stays false until some row copies, so paste
// does nothing before that.
CopiedSourceState copiedSourceState;

namespace
{
using Control = SlivverAudioProcessor::SourceControl;

/** One of the seven sliders: its look, range and the parameter it drives. */
struct SliderSpec
{
    const char* caption;
    Control control;
    juce::uint32 trackColour;
    juce::uint32 thumbColour; // 0: the track colour brightened by 0.3
    double minimum, maximum, interval;
    const char* suffix;
    int boxWidth;
    double defaultValue;
};

// Entry k pairs with sliders()[k], sliderAttachments[k] and values[k] in pasteSettings, so all
// four orders must stay the same. A zero thumb colour selects setupPercentSlider, which ignores
// this row's range, interval, suffix and box width and applies 0..100 in steps of 1, "%" and 62
// instead.
constexpr SliderSpec sliderSpecs[7] = {
    { "Reverse", Control::reverse, 0xffe664aa, 0, 0.0, 100.0, 1.0, "%", 62, 0.0 },
    { "Gate", Control::gate, 0xff50beeb, 0, 0.0, 100.0, 1.0, "%", 62, 100.0 },
    { "Probability", Control::probability, 0xff64d791, 0, 0.0, 100.0, 1.0, "%", 62, 100.0 },
    { "Gain", Control::gain, 0xfff5b946, 0xfff7c970, -24.0, 12.0, 0.1, " dB", 74, 0.0 },
    { "Pitch Range", Control::pitch, 0xffaf69ff, 0xffc18bff, 0.0, 12.0, 1.0, " ST", 70, 0.0 },
    { "Stretch", Control::stretch, 0xffff784b, 0, 0.0, 100.0, 1.0, "%", 62, 0.0 },
    { "Repeat", Control::repeat, 0xff41d7e1, 0, 0.0, 100.0, 1.0, "%", 62, 0.0 },
};

constexpr int sliderBoxHeight = 28;

void setupSlider (juce::Slider& slider, juce::Colour track, juce::Colour thumb, double minimum,
                  double maximum, double interval, const juce::String& suffix, int boxWidth,
                  double defaultValue)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setColour (juce::Slider::trackColourId, track);
    slider.setColour (juce::Slider::thumbColourId, thumb);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, Palette::textBoxFill);
    slider.setColour (juce::Slider::textBoxTextColourId, Palette::white);
    slider.setColour (juce::Slider::textBoxOutlineColourId, Palette::textBoxOutline);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, boxWidth, sliderBoxHeight);
    slider.setRange (minimum, maximum, interval);
    slider.setTextValueSuffix (suffix);
    // Double-click, or Alt-click, puts the control back to its default.
    slider.setDoubleClickReturnValue (true, defaultValue);
}

void setupPercentSlider (juce::Slider& slider, juce::Colour colour, double defaultValue)
{
    // The thumb is the track colour brightened by 0.3, with its alpha forced back to fully opaque.
    setupSlider (slider, colour, colour.brighter (0.3f).withAlpha ((juce::uint8) 0xff), 0.0, 100.0, 1.0, "%",
                 62, defaultValue);
}

// Returns the record field a slider shows; the four non-slider controls give 0, and update only
// asks for the seven controls in the table.
double sourceValue (const SlivverAudioProcessor::SourceData& data, Control control)
{
    switch (control)
    {
    case Control::reverse:
        return data.reverse;
    case Control::gate:
        return data.gate;
    case Control::probability:
        return data.probability;
    case Control::gain:
        return data.gainDb;
    case Control::pitch:
        return data.pitchRange;
    case Control::stretch:
        return data.stretch;
    case Control::repeat:
        return data.repeat;
    case Control::enabled:
    case Control::bpm:
    case Control::start:
    case Control::stop:
        break;
    }

    return 0.0;
}

/** The parameter of `control` for the source at `index`, looked up under the lock;
    null for an index outside the list or a source without a valid slot. */
juce::RangedAudioParameter* slotParameter (SlivverAudioProcessor& processor, int index, Control control,
                                           int* slotOut = nullptr)
{
    const juce::ScopedLock lock (processor.sourcesLock);

    if (index < 0 || index >= (int) processor.sources.size())
        return nullptr;

    // The slot indexes sourceParameters and is read from the record, so a source's list position
    // and its slot need not be equal.
    const int slot = processor.sources[(size_t) index].parameterSlot;

    if (slot < 0 || slot >= SlivverAudioProcessor::maxSources)
        return nullptr;

    if (slotOut != nullptr)
        *slotOut = slot;

    // The control's enum value picks the parameter within the slot; the pointer is used after the
    // lock is released.
    return processor.sourceParameters[slot][(int) control];
}
} // namespace

SourceRowComponent::SourceRowComponent (SlivverAudioProcessor& p)
    : processor (p)
{
    enableButton.onClick = [this]
    {
        // Before the first update() the row has no source, and the click only changes the toggle.
        if (sourceIndex < 0)
            return;

        // The parameter itself follows through enableAttachment.
        enabled = enableButton.getToggleState();
        updateEnabledVisuals();
        repaint();
    };
    addAndMakeVisible (enableButton);

    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setFont (makeSlivverFont (15.0f));
    nameLabel.setColour (juce::Label::textColourId, Palette::white);
    addAndMakeVisible (nameLabel);

    bpmEditor.setJustification (juce::Justification::centred);
    bpmEditor.setSelectAllWhenFocused (true);
    bpmEditor.setFont (makeSlivverFont (14.0f));
    // Only digits and dots, at most 8 characters, so the box never holds a sign for commitTempo to
    // parse.
    bpmEditor.setInputRestrictions (8, "0123456789.");
    bpmEditor.setColour (juce::TextEditor::backgroundColourId, Palette::textBoxFill);
    bpmEditor.setColour (juce::TextEditor::textColourId, Palette::white);
    bpmEditor.setColour (juce::TextEditor::outlineColourId, Palette::textBoxOutline);
    // The box draws with the row's own look so that its colours (the amber outline of a
    // missing tempo above all) are the ones shown; the window's look draws every text
    // box in one fixed field colour.
    bpmEditor.setLookAndFeel (&sliderLookAndFeel);
    addAndMakeVisible (bpmEditor);

    zoomOutButton.setButtonText ("-");
    zoomOutButton.setTooltip ("Zoom out of this waveform");
    zoomOutButton.onClick = [this] { changeZoom (-1); };
    addAndMakeVisible (zoomOutButton);

    zoomInButton.setButtonText ("+");
    zoomInButton.setTooltip ("Zoom in around the last waveform position");
    zoomInButton.onClick = [this] { changeZoom (+1); };
    addAndMakeVisible (zoomInButton);

    zoomLabel.setFont (makeSlivverFont (11.0f));
    zoomLabel.setJustificationType (juce::Justification::centred);
    zoomLabel.setColour (juce::Label::textColourId, RowPalette::zoomText);
    zoomLabel.setTooltip ("Drag the waveform background to pan when zoomed");
    addAndMakeVisible (zoomLabel);

    removeButton.setButtonText ({});
    removeButton.setTooltip ("Remove this source");
    addAndMakeVisible (removeButton);

    expandButton.setButtonText ("+");
    expandButton.setColour (juce::TextButton::textColourOffId, Palette::white);
    expandButton.setColour (juce::TextButton::textColourOnId, Palette::white);
    expandButton.onClick = [this]
    {
        setExpanded (!expanded);
        repaint();

        if (onExpandedChanged)
            onExpandedChanged();
    };
    addAndMakeVisible (expandButton);

    copyButton.onClick = [this] { copySettings(); };
    pasteButton.onClick = [this] { pasteSettings(); };
    addAndMakeVisible (copyButton);
    addAndMakeVisible (pasteButton);

    const auto all = sliders();

    for (size_t k = 0; k < all.size(); ++k)
    {
        const auto& spec = sliderSpecs[k];
        auto& slider = *all[k];
        // The look is set before setup so each slider is drawn with the row's track and value box
        // from the start.
        slider.setLookAndFeel (&sliderLookAndFeel);

        if (spec.thumbColour == 0)
            setupPercentSlider (slider, juce::Colour (spec.trackColour), spec.defaultValue);
        else
            setupSlider (slider, juce::Colour (spec.trackColour), juce::Colour (spec.thumbColour),
                         spec.minimum, spec.maximum, spec.interval, spec.suffix, spec.boxWidth,
                         spec.defaultValue);

        addAndMakeVisible (slider);
    }

    // expanded starts false, so the sliders and the copy and paste buttons start hidden.
    setControlsPanelVisible();
}

SourceRowComponent::~SourceRowComponent()
{
    // A row rebuilt away in the middle of a marker drag still closes the host's gesture.
    if (dragParameter != nullptr)
        dragParameter->endChangeGesture();

    // The look-and-feel dies with the row, before the sliders do.
    for (auto* slider : sliders())
        slider->setLookAndFeel (nullptr);

    // The tempo box shares the same look, so it is detached as well.
    bpmEditor.setLookAndFeel (nullptr);
}

std::array<juce::Slider*, 7> SourceRowComponent::sliders() noexcept
{
    return { &reverseSlider, &gateSlider,    &probabilitySlider, &gainSlider,
             &pitchSlider,   &stretchSlider, &repeatSlider };
}

void SourceRowComponent::update (int index, const SlivverAudioProcessor::SourceData& data,
                                 std::function<void (int)> removeCallback)
{
    // The zoom survives an update for the same file only.
    if (!data.path.equalsIgnoreCase (path))
    {
        // A new file resets the zoom to 1x and anchors the next zoom-in on the region's start.
        path = data.path;
        zoomStep = 0;
        zoomFactor = 1;
        viewStart = 0.0;
        zoomAnchor = data.start;
        zoomLabel.setText ("1x", juce::dontSendNotification);
    }

    sourceIndex = index;
    enabled = data.enabled;
    colour = Palette::sourceColour (data.colourIndex);
    enableButton.colour = colour;
    enableButton.setToggleState (enabled, juce::dontSendNotification);

    expandButton.setColour (juce::TextButton::buttonColourId, colour.withAlpha ((juce::uint8) 0xb8));
    expandButton.setColour (juce::TextButton::buttonOnColourId, colour.brighter (0.15f));
    removeButton.setColour (juce::TextButton::buttonColourId, colour.withAlpha ((juce::uint8) 0xe6));
    removeButton.setColour (juce::TextButton::textColourOffId, Palette::white);

    // The layer is invalidated on every update, so the strip redraws its columns from the copied
    // waveform.
    waveform = data.waveform;
    waveformLayer.invalidate();
    durationSeconds = data.durationSeconds;
    onsetPosition = data.onsetPosition;
    start = data.start;
    stop = data.stop;
    bpm = data.bpm;
    onRemove = std::move (removeCallback);

    // Index 2 with a path ending in "kick.wav" shows "3   kick.wav"; the tooltip keeps the full
    // path.
    nameLabel.setText (juce::String (index + 1) + "   " +
                           juce::File::createFileWithoutCheckingPath (data.path).getFileName(),
                       juce::dontSendNotification);
    nameLabel.setTooltip (data.path);

    // The prefix numbers the parameter slot, not the list position: slot 4 gives "Source 05 - ".
    // The tempo tooltip uses the list position instead, so the two numbers can differ.
    const juce::String prefix = "Source " + juce::String (data.parameterSlot + 1).paddedLeft ('0', 2) + " - ";
    enableButton.setTooltip (prefix + "Enabled");

    refreshBpmEditor (data.bpm);

    const auto all = sliders();

    for (size_t k = 0; k < all.size(); ++k)
        all[k]->setValue (sourceValue (data, sliderSpecs[k].control), juce::dontSendNotification);

    // boundSlot stays -1 unless the enabled parameter's lookup succeeds, so the editor can see
    // that the row holds no valid binding.
    boundSlot = -1;

    if (auto* parameter = slotParameter (processor, index, Control::enabled, &boundSlot))
        enableAttachment =
            std::make_unique<juce::ButtonParameterAttachment> (*parameter, enableButton, nullptr);

    for (size_t k = 0; k < all.size(); ++k)
    {
        const auto& spec = sliderSpecs[k];
        auto& slider = *all[k];
        const auto name = prefix + spec.caption;
        slider.setName (name);

        if (spec.control == Control::pitch)
            slider.setTooltip (name + ": random semitone range above and below the original");
        else if (spec.control == Control::stretch)
            slider.setTooltip (name + ": chance of a half-speed or double-speed chop");
        else
            slider.setTooltip (name);

        if (auto* parameter = slotParameter (processor, index, spec.control))
            sliderAttachments[k] =
                std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);
    }

    bpmEditor.onReturnKey = [this]
    {
        // Giving away focus also fires onFocusLost, which calls commitTempo again; that call
        // returns early when the value is no different from the source's tempo.
        commitTempo();
        bpmEditor.giveAwayKeyboardFocus();
    };
    bpmEditor.onFocusLost = [this]
    {
        commitTempo();
        // Focus has gone, so this redraws the box's text and colours from the processor, for
        // example turning an emptied box back into "BPM ?".
        refreshParameterDisplay();
    };
    bpmEditor.onTextChange = [this]
    {
        // Typing over the muted "BPM ?" turns the text white while the box has focus.
        if (bpmEditor.hasKeyboardFocus (true))
            bpmEditor.applyColourToAllText (Palette::white, true);
    };

    removeButton.onClick = [this]
    {
        if (sourceIndex < 0 || !onRemove || removalPosted)
            return;

        // The callback rebuilds the list and so destroys this row: it must run after
        // this click handler has returned.
        removalPosted = true;
        // The lambda keeps its own copies of the callback and index, so it does not depend on this
        // row, which the callback destroys.
        juce::MessageManager::callAsync ([callback = onRemove, index = sourceIndex] { callback (index); });
    };

    updateEnabledVisuals();
    setControlsPanelVisible();
    repaint();
}

void SourceRowComponent::refreshBpmEditor (double tempo)
{
    // Zero, a negative or NaN all count as an unknown tempo.
    const bool known = tempo > 0.0;

    // While the user types, the text is theirs.
    if (!bpmEditor.hasKeyboardFocus (true))
    {
        // 120 shows as "120.00".
        const juce::String text = known ? juce::String (tempo, 2) : juce::String ("BPM ?");

        // Each setter runs only on a difference, so the call made on every tick leaves an
        // unchanged box alone.
        if (bpmEditor.getText() != text)
            bpmEditor.setText (text, juce::dontSendNotification);

        const auto textColour = known ? Palette::white : Palette::textMuted;

        if (bpmEditor.findColour (juce::TextEditor::textColourId) != textColour)
            bpmEditor.applyColourToAllText (textColour, true);
    }

    // The outline is updated even while the user types, so a missing tempo stays marked.
    const auto outline = known ? Palette::textBoxOutline : RowPalette::missingTempoOutline;

    if (bpmEditor.findColour (juce::TextEditor::outlineColourId) != outline)
        bpmEditor.setColour (juce::TextEditor::outlineColourId, outline);

    const juce::String tooltip =
        "Source " + juce::String (sourceIndex + 1) +
        (known ? ": source BPM. Click to edit; clear the value if unknown."
               : ": BPM not detected. Click to enter the source tempo. The grid follows the host tempo; Sync "
                 "To Host needs a source BPM.");

    if (bpmEditor.getTooltip() != tooltip)
        bpmEditor.setTooltip (tooltip);
}

void SourceRowComponent::updateEnabledVisuals()
{
    // Only the name, tempo box, sliders, and copy and paste buttons dim; the enable switch and the
    // waveform keep full strength.
    nameLabel.setColour (juce::Label::textColourId, enabled ? Palette::white : RowPalette::nameDisabled);
    bpmEditor.setAlpha (enabled ? 1.0f : 0.45f);

    for (auto* slider : sliders())
        slider->setAlpha (enabled ? 1.0f : 0.4f);

    copyButton.setAlpha (enabled ? 1.0f : 0.55f);
    pasteButton.setAlpha (enabled ? 1.0f : 0.55f);
}

void SourceRowComponent::refreshParameterDisplay()
{
    if (sourceIndex < 0)
        return;

    // Only the few values shown here are read (not the whole record with its waveform):
    // this runs for every row on every tick.
    bool found = false, sourceEnabled = true;
    double sourceStart = 0.0, sourceStop = 1.0, sourceBpm = 0.0;
    {
        const juce::ScopedLock lock (processor.sourcesLock);

        if (sourceIndex < (int) processor.sources.size())
        {
            const auto& source = processor.sources[(size_t) sourceIndex];
            // found is false when the list has shrunk below this row's index or the source has no
            // slot, and the row then keeps what it shows.
            found = source.parameterSlot >= 0;
            sourceEnabled = source.enabled;
            sourceStart = source.start;
            sourceStop = source.stop;
            sourceBpm = source.bpm;
        }
    }

    if (!found)
        return;

    if (sourceEnabled != enabled)
    {
        enabled = sourceEnabled;
        // No notification is sent, so the click handler does not run for a change that came from
        // automation.
        enableButton.setToggleState (enabled, juce::dontSendNotification);
        updateEnabledVisuals();
    }

    refreshBpmEditor (sourceBpm);

    // Written as "not equal" so that a NaN always counts as a change.
    if (!(sourceStart == start) || !(sourceStop == stop) || !(sourceBpm == bpm))
    {
        start = sourceStart;
        stop = sourceStop;
        bpm = sourceBpm;
        repaint();
    }
}

void SourceRowComponent::changeZoom (int delta)
{
    // At step 5, zooming in clamps to 5, equals zoomStep and returns without repainting. From step
    // 2, +1 gives step 3, factor 8, and an anchor of 0.5 gives viewStart clamp(0.5 - 0.0625, 0,
    // 0.875) = 0.4375.
    const int step = std::clamp (zoomStep + delta, 0, sourcerow::maxZoomStep);

    if (step == zoomStep)
        return;

    zoomStep = step;
    zoomFactor = sourcerow::zoomFactorForStep (step);
    viewStart = sourcerow::viewStartAround (zoomAnchor, zoomFactor);
    zoomLabel.setText (juce::String (zoomFactor) + "x", juce::dontSendNotification);
    repaint();
}

void SourceRowComponent::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    expandButton.setButtonText (expanded ? "-" : "+");
    setControlsPanelVisible();
    // resized() is called directly to lay out the shown or hidden panel. Unlike the expand button,
    // this does not call onExpandedChanged, so the editor is not told.
    resized();
}

void SourceRowComponent::setControlsPanelVisible()
{
    for (auto* slider : sliders())
        slider->setVisible (expanded);

    copyButton.setVisible (expanded);
    pasteButton.setVisible (expanded);
}

juce::RangedAudioParameter* SourceRowComponent::findParameter (Control control) const
{
    // Uses the row's current index, so it returns null until update() has run.
    return slotParameter (processor, sourceIndex, control);
}

void SourceRowComponent::commitTempo()
{
    if (sourceIndex < 0)
        return;

    // Text that is not a number (an emptied box too) commits 0: no tempo.
    const double value = juce::jmax (0.0, bpmEditor.getText().getDoubleValue());

    // Focus passing through the box must not count as an edit: re-committing the shown
    // tempo would throw away the source's synced audio and restart the pattern.
    const double current = processor.getSource (sourceIndex).bpm;

    // The box shows two decimals, so a tempo of 119.998 shows "120.00". That parses to 120.0, a
    // difference of 0.002, and nothing is committed. An empty box parses to 0, and against an
    // unknown tempo it also commits nothing.
    if (std::abs (value - current) < 0.005 || (value <= 0.0 && current <= 0.0))
        return;

    processor.setSourceParameterValue (sourceIndex, Control::bpm, value);
}

void SourceRowComponent::copySettings()
{
    // The index is checked against the processor's count, because getSource is called without the
    // list's own bounds check here.
    if (sourceIndex < 0 || sourceIndex >= processor.getNumSources())
        return;

    const auto data = processor.getSource (sourceIndex);
    // Only the seven slider settings are copied; enabled, tempo and region stay with their source.
    copiedSourceState.valid = true;
    copiedSourceState.reverse = data.reverse;
    copiedSourceState.gate = data.gate;
    copiedSourceState.probability = data.probability;
    copiedSourceState.gainDb = data.gainDb;
    copiedSourceState.pitchRange = data.pitchRange;
    copiedSourceState.stretch = data.stretch;
    copiedSourceState.repeat = data.repeat;
    copyButton.setTooltip (
        juce::String::fromUTF8 ("Settings copied \xe2\x80\x94 click Paste on another source"));
}

void SourceRowComponent::pasteSettings()
{
    if (sourceIndex < 0 || !copiedSourceState.valid)
        return;

    const auto& c = copiedSourceState;
    const double values[7] = {
        c.reverse, c.gate, c.probability, c.gainDb, c.pitchRange, c.stretch, c.repeat
    };
    const auto all = sliders();

    for (size_t k = 0; k < all.size(); ++k)
        processor.setSourceParameterValue (sourceIndex, sliderSpecs[k].control, values[k]);

    for (size_t k = 0; k < all.size(); ++k)
        all[k]->setValue (values[k], juce::dontSendNotification);

    repaint();
}
