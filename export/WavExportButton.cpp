#include "export/WavExportButton.h"

WavExportButton::WavExportButton()
{
    // The receiver copies the file; it stays in the exports folder.
    startFileDrag = [] (const juce::StringArray& files, juce::Component& source)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, nullptr); };
}

WavExportButton::~WavExportButton() = default;

void WavExportButton::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    juce::TextButton::mouseDown (e);
}

void WavExportButton::mouseDrag (const juce::MouseEvent& e)
{
    // The base class is not called: its drag handling only tracks the hover state,
    // which a file drag leaving the window would leave wrong anyway.
    if (dragStarted)
        return;

    if (juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position)) < dragThresholdPixels)
        return;

    if (fileToDrag == nullptr)
        return;

    const auto file = fileToDrag();

    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
        return;

    dragStarted = true;

    if (startFileDrag != nullptr)
        startFileDrag (juce::StringArray (file.getFullPathName()), *this);
}

void WavExportButton::mouseUp (const juce::MouseEvent& e)
{
    // Without the base drag handling the button still thinks it is pressed when the
    // mouse comes back up elsewhere, so a release off the button is filtered here.
    const bool releasedOverButton = getLocalBounds().toFloat().contains (e.position);

    if (dragStarted || !releasedOverButton)
    {
        // Let the base class end the press without firing a click.
        auto handler = std::move (onClick);
        onClick = nullptr;
        juce::TextButton::mouseUp (e);
        onClick = std::move (handler);
        dragStarted = false;
        return;
    }

    juce::TextButton::mouseUp (e);
}
