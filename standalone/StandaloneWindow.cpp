/*
 * Builds the main window around JUCE's StandalonePluginHolder. The constructor creates the holder,
 * bridges the on-screen keyboard into the player's MIDI collector, installs the transport as the
 * processor's play head, adds the transport and the JACK MIDI and transport client as further
 * audio callbacks, then sizes and places the window. A change listener on the device manager opens
 * or closes the JACK client as the current device becomes or stops being JACK's. The Options
 * button offers the holder's settings, save, load and reset actions, and a custom constrainer
 * derives window sizes from the editor's own limits.
 */
#include "standalone/StandaloneWindow.h"

#include "standalone/JackAudioDevices.h"

namespace slivver::standalone
{
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                    juce::PropertySet* settings)
    : juce::DocumentWindow (title, backgroundColour,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    // The constrainer needs this back pointer to reach the content and the border; it is set
    // before setConstrainer so that the first check can already use it.
    constrainer.window = this;
    setConstrainer (&constrainer);
    // The false argument keeps the title bar buttons on the right, leaving the left for the
    // Options button.
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                false);

    juce::Component::addAndMakeVisible (optionsButton);
    // Firing on mouse down opens the menu on the press, as a menu bar does.
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };

    // No MIDI devices opened automatically, as in the stock app; the user picks them
    // under Options.
    pluginHolder = std::make_unique<juce::StandalonePluginHolder> (
        settings, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
        false);
    // The bridge can only be made after the holder, since it feeds the holder's player's MIDI
    // collector; the holder is given the settings without taking ownership of them.
    keyboardBridge =
        std::make_unique<KeyboardMidiBridge> (keyboardState, pluginHolder->player.getMidiMessageCollector());
    attachToProcessor();
    pluginHolder->deviceManager.addAudioCallback (&transport);

    {
        // The saved device set-up is passed on so the JACK device types can match it; without
        // settings it is null.
        const auto savedSetup =
            settings != nullptr ? settings->getXmlValue ("audioSetup") : std::unique_ptr<juce::XmlElement>();
        addJackAudioDevices (pluginHolder->deviceManager, savedSetup.get(),
                             pluginHolder->getNumOutputChannels());
    }
    // The JACK client feeds the same MIDI collector as the keyboard bridge, so both reach the
    // player's input.
    jackMidiAndTransport =
        std::make_unique<JackMidiAndTransport> (pluginHolder->player.getMidiMessageCollector());
    pluginHolder->deviceManager.addAudioCallback (jackMidiAndTransport.get());
    pluginHolder->deviceManager.addChangeListener (this);
    // Run once now, because a device may already be open before this window started listening for
    // changes.
    followAudioDevice();

    // setContentOwned with resizing on sizes the window to the content, so the width and height
    // read below are the content's.
    updateContent();

    // Where the stock window goes: the saved position kept on screen, else centred.
    const auto width = getWidth();
    const auto height = getHeight();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Rectangle<int> screenBounds;
    // -100 marks a position that the settings never stored.
    constexpr int unset = -100;
    const int x = settings != nullptr ? settings->getIntValue ("windowX", unset) : unset;
    const int y = settings != nullptr ? settings->getIntValue ("windowY", unset) : unset;

    if (x != unset && y != unset)
    {
        // The saved position is clamped into the user area of the display it falls on: with a
        // 0..1920 area, width 800 and a saved x of 1500, x becomes 1120; a window wider than the
        // area is pinned to its left edge by the jmax.
        const auto limits = displays.getDisplayForRect ({ x, y, width, height })->userArea;
        screenBounds = {
            juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - width), x),
            juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - height), y), width,
            height
        };
    }
    else
    {
        const auto area = displays.getPrimaryDisplay()->userArea;
        screenBounds = { area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height };
    }
    // setBoundsConstrained runs the bounds through the editor-based constrainer before applying
    // them.
    setBoundsConstrained (screenBounds);

    // The window is resizable only when the editor is; false leaves out the corner resizer.
    if (auto* content = dynamic_cast<StandaloneContent*> (getContentComponent()))
        if (auto* editor = content->getEditor())
            setResizable (editor->isResizable(), false);
}

StandaloneWindow::~StandaloneWindow()
{
    // The position is written while the window still exists, for the constructor to read back.
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    // Teardown order matters: the extra callbacks stop before audio stops, the external transport
    // is cleared before the JACK client is destroyed, and the editor goes before the bridge and
    // the holder, which owns the processor.
    pluginHolder->deviceManager.removeChangeListener (this);
    pluginHolder->deviceManager.removeAudioCallback (jackMidiAndTransport.get());
    pluginHolder->deviceManager.removeAudioCallback (&transport);
    pluginHolder->stopPlaying();
    transport.setExternalTransport (nullptr);
    jackMidiAndTransport = nullptr;
    clearContentComponent();
    keyboardBridge = nullptr;
    pluginHolder = nullptr;
}

void StandaloneWindow::attachToProcessor()
{
    // With no processor, for instance if creating it failed, no play head is installed.
    if (auto* processor = pluginHolder->processor.get())
    {
        // The player lends the processor a play head of its own for each block when
        // none is set, under this lock; taking it keeps ours from being replaced.
        const juce::ScopedLock lock (processor->getCallbackLock());
        processor->setPlayHead (&transport);
    }
}

void StandaloneWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    followAudioDevice();
}

void StandaloneWindow::followAudioDevice()
{
    auto* device = pluginHolder->deviceManager.getCurrentAudioDevice();
    // Only an open device of the JACK type counts; a closed one is treated like any other device.
    const bool onJack = device != nullptr && device->getTypeName() == jackDeviceTypeName && device->isOpen();

    // The external transport is set only when the client opens; if opening fails, the play head
    // keeps following the app's own transport.
    if (onJack && jackMidiAndTransport->open())
    {
        transport.setExternalTransport (jackMidiAndTransport.get());
    }
    else if (!onJack && jackMidiAndTransport->isOpen())
    {
        // The external transport is cleared before the client closes, so getPosition stops reading
        // it first.
        transport.setExternalTransport (nullptr);
        jackMidiAndTransport->close();
    }
}

void StandaloneWindow::updateContent()
{
    auto* processor = pluginHolder->processor.get();
    // The content needs a processor; this assumes the holder created one.
    jassert (processor != nullptr);
    setContentOwned (
        new StandaloneContent (*processor, keyboardState, transport, pluginHolder->settings.get()), true);
}

void StandaloneWindow::resetToDefaultState()
{
    // Audio stops and the editor is removed before the processor is deleted; the stored set-up is
    // erased so it cannot be restored later, and the new processor gets the play head again before
    // the new editor is built.
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    if (auto* props = pluginHolder->settings.get())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    attachToProcessor();
    updateContent();
    pluginHolder->startPlaying();
}

void StandaloneWindow::closeButtonPressed()
{
    // The plug-in state is saved before quitting, for the next launch.
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    // The button sits in the title bar's left corner, 8 pixels in and 6 down, 8 pixels shorter
    // than the bar.
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));

    // The menu is asynchronous, so the window may be gone when it answers; a result of 0 means it
    // was dismissed.
    juce::Component::SafePointer<StandaloneWindow> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                        [safeThis] (int result)
                        {
                            if (safeThis != nullptr && result != 0)
                                safeThis->handleMenuResult (result);
                        });
}

void StandaloneWindow::handleMenuResult (int result)
{
    switch (result)
    {
    case 1:
        pluginHolder->showAudioSettingsDialog();
        break;
    case 2:
        pluginHolder->askUserToSaveState();
        break;
    case 3:
        pluginHolder->askUserToLoadState();
        break;
    case 4:
        resetToDefaultState();
        break;
    default:
        break;
    }
}

juce::BorderSize<int> StandaloneWindow::borderAroundEditor()
{
    // The native frame counts only where the peer reports one; otherwise it adds nothing.
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto frameSize = peer->getFrameSizeIfPresent())
            frame = *frameSize;

    // Native frame plus content border plus the strip's height at the bottom; taking it from
    // window bounds leaves the editor's bounds.
    return frame.addedTo (getContentComponentBorder())
        .addedTo (juce::BorderSize<int>{ 0, 0, PerformanceStrip::preferredHeight, 0 });
}

void StandaloneWindow::EditorSizeConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                           const juce::Rectangle<int>& previousBounds,
                                                           const juce::Rectangle<int>& limits,
                                                           bool isStretchingTop, bool isStretchingLeft,
                                                           bool isStretchingBottom, bool isStretchingRight)
{
    auto* content =
        window != nullptr ? dynamic_cast<StandaloneContent*> (window->getContentComponent()) : nullptr;
    auto* editorLimits = content != nullptr ? content->getEditorConstrainer() : nullptr;

    // Without an editor constrainer the base class's own limits apply unchanged.
    if (editorLimits == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                 isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    const auto border = window->borderAroundEditor();
    const auto requested = bounds;
    // Window bounds are turned into editor bounds, checked by the editor's constrainer, and turned
    // back into window bounds.
    border.subtractFrom (bounds);
    editorLimits->checkBounds (bounds, border.subtractedFrom (previousBounds), limits, isStretchingTop,
                               isStretchingLeft, isStretchingBottom, isStretchingRight);
    border.addTo (bounds);
    // The editor's check may move the rectangle, so the requested position is restored first and
    // then the edge not being dragged is pinned below: dragging only the left edge keeps the right
    // edge where it was, so a size change shows up on the left.
    bounds = bounds.withPosition (requested.getPosition());

    if (isStretchingTop && !isStretchingBottom)
        bounds = bounds.withBottomY (previousBounds.getBottom());
    if (!isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY());
    if (isStretchingLeft && !isStretchingRight)
        bounds = bounds.withRightX (previousBounds.getRight());
    if (!isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previousBounds.getX());
}

} // namespace slivver::standalone
