#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/MixerMonitorComponent.h"
#include "ui/MixerStripComponent.h"
#include "export/WavExportButton.h"
#include "ui/OutputStripPainter.h"
#include "ui/SourceRowComponent.h"

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class SlivverAudioProcessor;

/** The plug-in's window.

    Its work is split by concern over several files:
    - EditorConstruction.cpp: construction, teardown and the control actions.
    - EditorLayout.cpp: page visibility, control bounds, row and strip stacking.
    - EditorTimer.cpp: the 30 Hz refresh and the status line.
    - EditorExport.cpp: the four-bar render started by the export button.
    - EditorEqPage.cpp: band selection, band buttons, graph mouse editing, spectrum.
    - EditorSourceList.cpp: the source rows, file drops and the file chooser.
    - EditorMixerPage.cpp: the master strip, the source strips, the monitor and their meters.
    - EditorPaint.cpp: hands the window's geometry and state to the painter.
    - EditorRepaint.cpp: what each tick repaints (only what changed since the last).

    The editor polls the processor on its timer and registers no listeners. */
class SlivverAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::FileDragAndDropTarget,
                                    public juce::Timer
{
public:
    explicit SlivverAudioProcessorEditor (SlivverAudioProcessor&);
    ~SlivverAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void timerCallback() override;

    void addSources();
    void refreshSourceRows();
    bool isAudioFile (const juce::File& file) const;

    /** Loads the files a file chooser returned (local files only), then rebuilds the rows. */
    void loadChosenFiles (const juce::Array<juce::URL>& results);

    /** True while there is one row per source, showing its file and bound to its slot. */
    bool sourceRowsMatchSources() const;
    void updatePageVisibility();
    void layoutMixerStrips();
    void selectEqBand (int band);
    juce::Point<float> getEqNodePosition (int band) const;
    void updateOutputSpectrum();
    bool showMissingBpmStatus();
    void commitSeed();

    /** Repaints the parts of the window whose pixels the tick can have changed. */
    void repaintChangedRegions();

    /** Makes every tick repaint the whole editor, as before regions were tracked (kept
        for measuring the difference). */
    bool repaintWholeEditorEveryTick = false;

    /** The layout quantities shared by the layout and the painting. */
    struct ColumnGeometry
    {
        int cw, x0, R, ch;
    };
    static ColumnGeometry columnGeometry (int width, int height) noexcept;

    static constexpr int defaultWidth = 760, defaultHeight = 620;
    static constexpr int maxWidth = 1500, maxHeight = 1250;

    // The e-mail address and web site shown on the info page.
    static constexpr const char* contactEmail = "hello@quillon.audio";
    static constexpr const char* websiteHost = "quillon.audio";

    //==============================================================================
    SlivverAudioProcessor& audioProcessor;
    juce::TooltipWindow tooltipWindow{ this, 550 };
    juce::Image logoImage;
    std::unique_ptr<juce::Drawable> vectorLogo;

    juce::Viewport sourceViewport;
    juce::Component sourceListContent;
    std::vector<std::unique_ptr<SourceRowComponent>> sourceRows;
    juce::TextButton addSourceButton;
    juce::TextButton masterControlButton;
    std::unique_ptr<juce::ButtonParameterAttachment> masterControlAttachment;
    juce::TextButton eqPageButton;
    juce::TextButton mixerPageButton;
    juce::TextButton declickButton;
    std::unique_ptr<juce::ButtonParameterAttachment> declickAttachment;
    juce::TextButton infoPageButton;
    juce::TextButton emailLinkButton;
    juce::TextButton websiteLinkButton;

    juce::Viewport mixerViewport;
    juce::Component mixerContent;
    std::unique_ptr<MixerStripComponent> masterStrip;
    std::vector<std::unique_ptr<MixerStripComponent>> mixerStrips;
    std::unique_ptr<MixerMonitorComponent> mixerMonitor;
    float outputPeak = 0.0f;

    juce::TextButton eqEnabledButton;
    juce::TextButton addEqBandButton, removeEqBandButton;
    juce::ComboBox eqTypeBox;
    std::array<juce::Slider, 4> eqBandSliders;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 4> eqSliderAttachments;
    std::unique_ptr<juce::ComboBoxParameterAttachment> eqTypeAttachment;
    int selectedEqBand = 0;
    std::array<float, 384> spectrumDb{};
    float animationPhase = 0.0f;
    int timerTicks = 0;
    std::unique_ptr<juce::ButtonParameterAttachment> eqEnabledAttachment;
    bool showEqPage = false, showMixerPage = false, showInfoPage = false;

    int draggedEqBand = -1;
    int rangeDragBand = -1;
    bool rangeDragUp = false;
    float rangeDragStartY = 0.0f;
    float rangeDragStartValue = 0.0f;

    juce::ComboBox chopSizeBox;
    WavExportButton exportButton;
    juce::File lastExportFile;
    std::thread exportThread;
    bool exportRunning = false;

    /** The folder that holds "Quillon - Slivver/Exports": the user's documents folder
        unless a test points it elsewhere. */
    juce::File exportDocumentsFolder{ juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) };

    juce::TextButton syncButton;
    juce::Label statusLabel;
    bool bpmPromptActive = false;
    juce::TextEditor seedEditor;
    juce::TextButton randomSeedButton;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    enum class Page
    {
        eq,
        mixer,
        info
    };

    void setUpPageButtons();
    void setUpEqControls();
    void setUpSourcesPageControls();
    void switchPage (Page page);
    void setSeedParameter (juce::int64 value);
    void showProcessorSeed();
    void syncToHost();
    void stackSourceRows();
    void createMixerPage();
    void rebuildMixerStrips();
    void updateMeters();
    void startExport();
    void finishExport (const juce::File& file, bool success);
    void addEqBand();
    void removeEqBand();
    void endEqGraphDrag();
    int countSources() const;

    /** What the EQ graph's curve and nodes are drawn from: the EQ parameters, the bands'
        dynamic gains and the sample rate. */
    using EqGraphInputs =
        std::array<double, slivver::layout::numEqParameterEntries + slivver::layout::numEqBands + 1>;
    EqGraphInputs readEqGraphInputs() const;

    /** The graph's response curve, computed again only when its inputs changed. */
    const float* currentEqResponse();
    std::array<float, 257> eqResponseDb{};
    EqGraphInputs eqResponseInputs{};
    bool eqResponseValid = false;

    /** What the window showed at the last tick, for the values that change without any
        component noticing: the tick compares against it to find what to repaint. */
    struct ShownValues
    {
        bool valid = false;
        int width = 0, height = 0, page = 0, numSources = 0;
        double hostBpm = 0.0;
        bool notesHeld = false;
        OutputStripLevels stripLevels;
        std::array<float, 3> mixerFooter{};
        std::array<double, slivver::layout::numEqParameterEntries + slivver::layout::numEqBands + 1>
            eqInputs{};
        std::array<float, 384> spectrumLevels{};
        int selectedEqBand = 0;
    };

    ShownValues shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlivverAudioProcessorEditor)
};
