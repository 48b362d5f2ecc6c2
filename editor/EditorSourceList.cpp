#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"

namespace
{
/** A dropped or chosen path as an absolute file: relative paths are taken from the
    working directory instead of being turned into a broken file. */
juce::File fileForPath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** The remove callback a row gets. The row posts it to the message queue, so it may
    arrive after the host has closed the window: a Component::SafePointer to the editor
    then reads null and the call does nothing (the source stays loaded, as the window
    that asked for its removal is gone). It also checks that the index still shows the
    same file, so a list that changed in the meantime never loses a different source. */
std::function<void (int)> makeRemoveCallback (SlivverAudioProcessorEditor& editor, const juce::String& path)
{
    juce::Component::SafePointer<SlivverAudioProcessorEditor> safeEditor (&editor);

    return [safeEditor, path] (int index)
    {
        auto* e = safeEditor.getComponent();

        if (e == nullptr)
            return;

        {
            auto& processor = e->audioProcessor;
            const juce::ScopedLock lock (processor.sourcesLock);

            if (index >= 0 && index < (int) processor.sources.size() &&
                processor.sources[(size_t) index].path == path)
                processor.removeSource (index);
        }

        e->refreshSourceRows();
    };
}
} // namespace

void SlivverAudioProcessorEditor::refreshSourceRows()
{
    // Rows and strips are rebuilt whole; only the expanded flags carry over, by position.
    std::vector<bool> expandedFlags;
    expandedFlags.reserve (sourceRows.size());
    for (auto& row : sourceRows)
        expandedFlags.push_back (row != nullptr && row->isExpanded());

    for (int i = sourceListContent.getNumChildComponents(); --i >= 0;)
        sourceListContent.removeChildComponent (i);
    while (!sourceRows.empty())
        sourceRows.pop_back();

    const int numSources = countSources();

    for (int i = 0; i < numSources; ++i)
    {
        auto row = std::make_unique<SourceRowComponent> (audioProcessor);
        const auto record = audioProcessor.getSource (i);
        row->update (i, record, makeRemoveCallback (*this, record.path));

        if ((size_t) i < expandedFlags.size())
            row->setExpanded (expandedFlags[(size_t) i]);

        row->onExpandedChanged = [this]
        {
            stackSourceRows();
            resized();
            repaint();
        };

        sourceListContent.addAndMakeVisible (*row);
        sourceRows.push_back (std::move (row));
    }

    stackSourceRows();

    // The mixer page's source strips are rebuilt here, together with the rows.
    for (int i = mixerContent.getNumChildComponents(); --i >= 0;)
        mixerContent.removeChildComponent (i);
    while (!mixerStrips.empty())
        mixerStrips.pop_back();

    rebuildMixerStrips();
    if (mixerMonitor != nullptr)
        mixerContent.addAndMakeVisible (*mixerMonitor);

    layoutMixerStrips();
    resized();

    // There is nothing to render without sources.
    exportButton.setEnabled (numSources > 0);
    repaint();
}

bool SlivverAudioProcessorEditor::sourceRowsMatchSources() const
{
    const juce::ScopedLock lock (audioProcessor.sourcesLock);
    const auto& sources = audioProcessor.sources;

    if (sources.size() != sourceRows.size())
        return false;

    for (size_t i = 0; i < sources.size(); ++i)
    {
        const auto* row = sourceRows[i].get();

        if (row == nullptr || row->path != sources[i].path)
            return false;

        // The row's sliders are bound to this slot's parameters.
        const int slot = sources[i].parameterSlot;
        const int expectedSlot = slot >= 0 && slot < SlivverAudioProcessor::maxSources ? slot : -1;

        if (row->boundSlot != expectedSlot)
            return false;
    }

    return true;
}

bool SlivverAudioProcessorEditor::isAudioFile (const juce::File& file) const
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac" ||
           extension == ".mp3";
}

bool SlivverAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isAudioFile (fileForPath (path)))
            return true;

    return false;
}

void SlivverAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Files the loader refuses (unreadable, duplicate, beyond 32) are skipped silently;
    // the rest of the drop still loads.
    for (const auto& path : files)
    {
        const auto file = fileForPath (path);
        if (isAudioFile (file))
            audioProcessor.loadSourceFile (file);
    }

    refreshSourceRows();
}

void SlivverAudioProcessorEditor::loadChosenFiles (const juce::Array<juce::URL>& results)
{
    for (const auto& url : results)
        if (url.isLocalFile())
            audioProcessor.loadSourceFile (url.getLocalFile());

    // Also after a cancel: the list shows whatever the processor holds.
    refreshSourceRows();
}

void SlivverAudioProcessorEditor::addSources()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Select audio files", juce::File(),
                                                       "*.wav;*.aif;*.aiff;*.flac;*.mp3", true);

    const auto chooserFlags = juce::FileBrowserComponent::openMode |
                              juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::canSelectMultipleItems;

    juce::Component::SafePointer<SlivverAudioProcessorEditor> safeThis (this);

    fileChooser->launchAsync (chooserFlags,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = safeThis.getComponent())
                                      editor->loadChosenFiles (chooser.getURLResults());
                              });
}
