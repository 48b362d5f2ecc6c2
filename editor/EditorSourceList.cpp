#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"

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

    stackSourceRows();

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

bool SlivverAudioProcessorEditor::isAudioFile (const juce::File& file) const
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac" ||
           extension == ".mp3";
}

bool SlivverAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isAudioFile (juce::File::createFileWithoutCheckingPath (path)))
            return true;

    return false;
}

void SlivverAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        const auto file = juce::File::createFileWithoutCheckingPath (path);
        if (isAudioFile (file))
            audioProcessor.loadSourceFile (file);
    }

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
                                  auto* editor = safeThis.getComponent();
                                  if (editor == nullptr)
                                      return;

                                  for (const auto& url : chooser.getURLResults())
                                      if (url.isLocalFile())
                                          editor->audioProcessor.loadSourceFile (url.getLocalFile());

                                  editor->refreshSourceRows();
                              });
}
