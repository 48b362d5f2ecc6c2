/*
 * Renders four bars of the live processor to a WAV file on a worker thread, then turns the export
 * button into the way to drag that file out. startExport sets exportRunning and the button text,
 * and the worker calls renderFourBars and posts finishExport to the message thread through
 * callAsync. The SafePointer drops that call if the editor is gone by then. After a render has
 * started, only finishExport clears exportRunning, so its result must arrive before another export
 * can begin.
 */
#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "export/FourBarRender.h"

#include <system_error>

namespace
{
const char* const renderingText = "RENDERING WAV...";
const char* const failedText = "EXPORT FAILED";
} // namespace

void SlivverAudioProcessorEditor::startExport()
{
    // Ignored while a render runs or when no source is loaded.
    if (exportRunning || countSources() == 0)
        return;

    // The previous render has already posted its result; at most its clean-up is left.
    if (exportThread.joinable())
        exportThread.join();

    lastExportFile = juce::File();
    exportRunning = true;
    exportButton.setButtonText (renderingText);

    const auto folder = exportDocumentsFolder.getChildFile ("Quillon - Slivver").getChildFile ("Exports");

    // No thread has started yet, so the running flag is reset here rather than by finishExport.
    if (!folder.createDirectory())
    {
        exportRunning = false;
        exportButton.setButtonText (failedText);
        return;
    }

    const auto target = slivver::nextExportFile (folder, juce::Time::getCurrentTime());

    // Tempo is held to 20–400 BPM, and a sample rate of 0 or less falls back to 44100.
    const double tempo = juce::jlimit (20.0, 400.0, audioProcessor.hostBpm.load());
    const double currentRate = audioProcessor.getSampleRate();
    const double sampleRate = currentRate > 0.0 ? currentRate : 44100.0;

    juce::Component::SafePointer<SlivverAudioProcessorEditor> safeThis (this);
    auto& live = audioProcessor;

    try
    {
        exportThread = std::thread (
            [safeThis, &live, target, tempo, sampleRate]
            {
                const bool success = slivver::renderFourBars (live, target, tempo, sampleRate);

                juce::MessageManager::callAsync (
                    [safeThis, target, success]
                    {
                        if (auto* editor = safeThis.getComponent())
                            editor->finishExport (target, success);
                    });
            });
    }
    catch (const std::system_error&)
    {
        // No thread could be started: nothing will post a result, so report the
        // failure now and leave the button ready for another try.
        finishExport (target, false);
    }
}

void SlivverAudioProcessorEditor::finishExport (const juce::File& file, bool success)
{
    exportRunning = false;

    if (success)
    {
        lastExportFile = file;
        exportButton.setButtonText ("DRAG WAV TO DAW");
        exportButton.setTooltip ("Drag this rendered WAV into your DAW; click again to update it");
    }
    else
    {
        lastExportFile = juce::File();
        exportButton.setButtonText (failedText);
        exportButton.setTooltip ("Could not render WAV. Click to retry");
    }
}
