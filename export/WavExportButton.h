#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The export button: a click renders a WAV file, dragging the button out of the
    window drags the last rendered file into the host.

    A press becomes a drag once the mouse has moved 5 pixels and a file is ready; a
    press that started a drag never fires onClick, so the end of a drag cannot start
    a new render. */
class WavExportButton : public juce::TextButton
{
public:
    /** Starts the operating system's file drag. Replaceable so that the drag can be
        observed without a window server. */
    using FileDragStarter = std::function<void (const juce::StringArray& files, juce::Component& source)>;

    WavExportButton();
    ~WavExportButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Asked at the start of a drag for the file to hand out; may be empty. */
    std::function<juce::File()> fileToDrag;

    /** Defaults to juce::DragAndDropContainer::performExternalDragDropOfFiles. */
    FileDragStarter startFileDrag;

private:
    static constexpr int dragThresholdPixels = 5;

    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavExportButton)
};
