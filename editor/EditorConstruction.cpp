/*
 * Builds the plug-in editor. The constructor loads the logo, sets the size limits and attaches the
 * two viewports to their content. It then creates the page buttons, the mixer page, the EQ
 * controls and the sources-page controls, and only then refreshes the rows and starts the 30 Hz
 * timer. Buttons that mirror host parameters use parameter attachments, while the seed and the
 * chop size are written through explicit begin, set and end gestures. switchPage keeps the EQ,
 * mixer and info toggles mutually exclusive, and the destructor undoes the construction: timer,
 * export thread, viewports, then the owned children.
 */
#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EmbeddedResources.h"
#include "ui/Palette.h"
#include "ui/SlivverFonts.h"
#include "ui/SlivverLookAndFeel.h"
#include "ui/VectorLogo.h"

#include <limits>
#include <random>

namespace
{
// Upper bound for any seed the editor writes; commitSeed clamps to it and drawRandomSeed draws up
// to it.
constexpr juce::int64 maxCommittedSeed = 999999999;

void setUpButton (juce::Component& parent, juce::TextButton& button, const juce::String& text,
                  const juce::String& componentName, bool toggle, const juce::String& tooltip)
{
    button.setButtonText (text);
    // An empty name leaves the button's name unchanged, as for the RND button.
    if (componentName.isNotEmpty())
        button.setName (componentName);
    // With toggle set, a click flips the toggle state before onClick runs, and switchPage reads
    // that new state.
    button.setClickingTogglesState (toggle);
    button.setTooltip (tooltip);
    parent.addAndMakeVisible (button);
}

/** Leading white space, an optional sign, then the leading run of digits; no digits
    give 0. Saturates instead of overflowing. */
juce::int64 parseLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 value = 0;
    // Below this limit, value * 10 + 9 still fits in int64. At or above it, the result is pinned
    // to the maximum and stays there for the remaining digits.
    constexpr auto limit = std::numeric_limits<juce::int64>::max() / 10 - 9;

    for (; p.isDigit(); ++p)
        value =
            value < limit ? value * 10 + (juce::int64) (*p - '0') : std::numeric_limits<juce::int64>::max();

    // Examples: "  -42abc" gives -42, "+7" gives 7, and "abc" and "" give 0.
    return negative ? -value : value;
}

/** A general-purpose generator per thread, seeded from the system on first use; the
    engine's seeded generator is not touched. */
/** The embedded label logo, cut down to the emblem when it is the full-size artwork. */
juce::Image prepareLogoImage()
{
    int size = 0;
    const char* data = findEmbeddedResource ("LogoImage.png", size);

    // A missing embedded resource gives an empty image rather than a failed load.
    if (data == nullptr || size <= 0)
        return {};

    auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

    // Only an image of exactly this size is cropped and rescaled; an image of any other size is
    // returned as loaded.
    if (image.getWidth() == 8334 && image.getHeight() == 8334)
        image = image.getClippedImage ({ 2486, 2060, 3370, 4026 })
                    .rescaled (300, 358, juce::Graphics::highResamplingQuality);

    return image;
}

juce::int64 drawRandomSeed()
{
    // One generator per thread, seeded once from random_device when that thread first draws.
    thread_local std::mt19937 generator{ std::random_device{}() };
    // The range is inclusive, so both 1 and maxCommittedSeed can be drawn, and the value already
    // lies within commitSeed's clamp.
    std::uniform_int_distribution<juce::int64> distribution (1, maxCommittedSeed);
    return distribution (generator);
}
} // namespace

SlivverAudioProcessorEditor::SlivverAudioProcessorEditor (SlivverAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , audioProcessor (p)
{
    setLookAndFeel (&getGlobalLookAndFeel());

    logoImage = prepareLogoImage();
    vectorLogo = createVectorLogo();

    // The default size is also the lower resize limit, so the window can only grow from it, up to
    // maxWidth by maxHeight.
    setSize (defaultWidth, defaultHeight);
    setResizable (true, true);
    setResizeLimits (defaultWidth, defaultHeight, maxWidth, maxHeight);

    // With false, the viewports do not own their content components, which are members of the
    // editor.
    sourceViewport.setViewedComponent (&sourceListContent, false);
    sourceViewport.setName ("Source Viewport");
    sourceViewport.setScrollBarsShown (true, false);
    sourceViewport.setOpaque (false);
    sourceListContent.setOpaque (false);
    addAndMakeVisible (sourceViewport);

    setUpPageButtons();

    mixerViewport.setViewedComponent (&mixerContent, false);
    mixerViewport.setName ("Mixer Viewport");
    mixerViewport.setScrollBarsShown (false, true);
    mixerViewport.setOpaque (false);
    addAndMakeVisible (mixerViewport);

    createMixerPage();

    // Every spectrum bin starts at -100 until updateOutputSpectrum fills it.
    spectrumDb.fill (-100.0f);

    setUpEqControls();
    setUpSourcesPageControls();

    // Rows and page visibility are set before the timer starts, so the first tick finds every page
    // built.
    refreshSourceRows();
    updatePageVisibility();
    startTimerHz (30);
}

SlivverAudioProcessorEditor::~SlivverAudioProcessorEditor()
{
    // The timer is stopped first, so no timer callback runs while members are torn down.
    stopTimer();

    // A running render finishes first; its completion then finds no editor.
    if (exportThread.joinable())
        exportThread.join();

    // The viewports are detached from their content before the strips and rows are destroyed.
    sourceViewport.setViewedComponent (nullptr, false);
    mixerViewport.setViewedComponent (nullptr, false);

    // Strips and rows are popped from the back, so they are destroyed in reverse order of
    // insertion.
    while (!mixerStrips.empty())
        mixerStrips.pop_back();

    mixerMonitor.reset();
    masterStrip.reset();

    while (!sourceRows.empty())
        sourceRows.pop_back();

    // The look and feel is cleared last, after every child that could still use it is gone.
    setLookAndFeel (nullptr);
}

void SlivverAudioProcessorEditor::setUpPageButtons()
{
    setUpButton (*this, masterControlButton, "MASTER FX", "Master Control", true,
                 "Link source controls: changing one source applies that value to all sources");
    // The attachment keeps the toggle and the host parameter in step both ways, with no undo
    // manager.
    masterControlAttachment = std::make_unique<juce::ButtonParameterAttachment> (
        *audioProcessor.masterControlParameter, masterControlButton, nullptr);

    setUpButton (*this, eqPageButton, "EQ", "EQ Page", true, "Open the global output EQ page");
    eqPageButton.onClick = [this] { switchPage (Page::eq); };

    setUpButton (*this, mixerPageButton, "MIXER", "Mixer Page", true,
                 "Open the source and master volume mixer");
    mixerPageButton.onClick = [this] { switchPage (Page::mixer); };

    setUpButton (*this, declickButton, "DECLICK ON", "Declick Enabled", true,
                 "Smooth the start and end of each slice to prevent clicks");
    declickAttachment = std::make_unique<juce::ButtonParameterAttachment> (*audioProcessor.declickParameter,
                                                                           declickButton, nullptr);

    setUpButton (*this, infoPageButton, "INFO", "Info Page", true,
                 "Open the contact and plugin information page");
    infoPageButton.onClick = [this] { switchPage (Page::info); };

    const juce::String mailto = "mailto:" + juce::String (contactEmail);
    setUpButton (*this, emailLinkButton, contactEmail, "Info Email", false, mailto);
    // The handler captures the URL string by value, so it does not refer to this function's locals
    // after setup ends.
    emailLinkButton.onClick = [mailto] { juce::URL (mailto).launchInDefaultBrowser(); };

    const juce::String website = "https://" + juce::String (websiteHost);
    setUpButton (*this, websiteLinkButton, websiteHost, "Info Website", false, website);
    websiteLinkButton.onClick = [website] { juce::URL (website).launchInDefaultBrowser(); };
}

void SlivverAudioProcessorEditor::setUpEqControls()
{
    setUpButton (*this, eqEnabledButton, "EQ ON", "EQ Enabled", true,
                 "Enable or bypass the global output EQ");
    eqEnabledAttachment = std::make_unique<juce::ButtonParameterAttachment> (*audioProcessor.eqParameters[0],
                                                                             eqEnabledButton, nullptr);

    setUpButton (*this, addEqBandButton, "+ BAND", "Add EQ Band", false,
                 "Add an output EQ band (up to eight)");
    addEqBandButton.onClick = [this] { addEqBand(); };

    setUpButton (*this, removeEqBandButton, "REMOVE", "Remove EQ Band", false, "Remove the selected EQ band");
    removeEqBandButton.onClick = [this] { removeEqBand(); };

    eqTypeBox.setName ("EQ Filter Type");
    eqTypeBox.addItemList ({ "Bell", "High Pass", "Low Pass", "Low Shelf", "High Shelf", "Notch" }, 1);
    eqTypeBox.setTooltip ("Shape of the selected output EQ band");
    addAndMakeVisible (eqTypeBox);

    // Names match eqBandSliders by index, so there must be at least as many names as sliders.
    static const char* const sliderNames[] = { "Output EQ Frequency", "Output EQ Gain", "Output EQ Q",
                                               "Output EQ Range" };

    for (size_t k = 0; k < eqBandSliders.size(); ++k)
    {
        auto& slider = eqBandSliders[k];
        slider.setName (sliderNames[k]);
        slider.setTooltip (juce::String (sliderNames[k]) + " of the selected band");
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 22);
        addAndMakeVisible (slider);
    }

    selectEqBand (0);
}

void SlivverAudioProcessorEditor::setUpSourcesPageControls()
{
    setUpButton (*this, addSourceButton, "+ ADD SOURCE", "Add Source", false,
                 "Load an audio sample as a new source (up to 32)");
    addSourceButton.onClick = [this] { addSources(); };

    setUpButton (*this, exportButton, "RENDER 4 BARS WAV", "Export WAV", false,
                 "Click to render four bars at the current BPM; then drag this button into your DAW");
    // Dragging offers whichever file the last export produced.
    exportButton.fileToDrag = [this] { return lastExportFile; };
    exportButton.onClick = [this] { startExport(); };

    chopSizeBox.addItemList ({ "2/1", "1", "1/2", "1/4", "1/8" }, 1);
    // Item ids start at 1, so chop divisions 0 to 4 map to ids 1 to 5.
    chopSizeBox.setSelectedId (audioProcessor.chopDivision.load() + 1, juce::dontSendNotification);
    chopSizeBox.setTooltip ("Chop Size - automatable in the host");
    chopSizeBox.onChange = [this]
    {
        // Id 0 (nothing selected) is raised to 1 and ids above 5 are lowered, so the index is
        // always 0 to 4; for example, "1/8" is id 5 and gives index 4.
        const int index = juce::jmin (juce::jmax (chopSizeBox.getSelectedId(), 1) - 1, 4);
        auto* parameter = audioProcessor.chopSizeParameter;
        // Begin and end bracket the change so the host records it as one gesture.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        parameter->endChangeGesture();
    };
    addAndMakeVisible (chopSizeBox);

    setUpButton (*this, syncButton, "SYNC TO HOST", "Sync To Host", false,
                 "Match sources to host BPM by changing speed and pitch together (resample)");
    syncButton.onClick = [this] { syncToHost(); };

    statusLabel.setText ({}, juce::dontSendNotification);
    statusLabel.setName ("Sync Status");
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setFont (makeSlivverFont (14.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xff9b9eaa));
    addAndMakeVisible (statusLabel);

    seedEditor.setText (juce::String (audioProcessor.seed.load()), juce::dontSendNotification);
    seedEditor.setTooltip ("Seed - automatable in the host");
    // At most ten digits and no sign; commitSeed still clamps, so 9999999999 becomes 999999999.
    seedEditor.setInputRestrictions (10, "0123456789");
    seedEditor.setJustification (juce::Justification::centred);
    seedEditor.setFont (makeSlivverFont (14.0f));
    seedEditor.setColour (juce::TextEditor::backgroundColourId, Palette::textBoxFill);
    seedEditor.setColour (juce::TextEditor::textColourId, Palette::white);
    seedEditor.setColour (juce::TextEditor::outlineColourId, Palette::textBoxOutline);
    seedEditor.onReturnKey = [this]
    {
        commitSeed();
        seedEditor.giveAwayKeyboardFocus();
    };
    // Losing focus commits as well, so the typed value is applied however editing ends.
    seedEditor.onFocusLost = [this] { commitSeed(); };
    addAndMakeVisible (seedEditor);

    setUpButton (*this, randomSeedButton, "RND", {}, false, "Generate a new random seed");
    randomSeedButton.onClick = [this]
    {
        setSeedParameter (drawRandomSeed());
        // The box is refreshed from the processor's stored seed after the write.
        showProcessorSeed();
    };
}

void SlivverAudioProcessorEditor::switchPage (Page page)
{
    // Both arrays are indexed by the Page value, so Page::eq, Page::mixer and Page::info must be
    // 0, 1 and 2 in that order.
    juce::TextButton* buttons[] = { &eqPageButton, &mixerPageButton, &infoPageButton };
    bool* pageFlags[] = { &showEqPage, &showMixerPage, &showInfoPage };
    const auto chosen = (size_t) page;

    *pageFlags[chosen] = buttons[chosen]->getToggleState();

    // When the chosen page has just been switched on, the other two flags and buttons are cleared
    // without notification, so their handlers do not run. Switching the page off leaves all three
    // page flags false.
    if (*pageFlags[chosen])
    {
        for (size_t i = 0; i < 3; ++i)
        {
            if (i == chosen)
                continue;

            *pageFlags[i] = false;
            buttons[i]->setToggleState (false, juce::dontSendNotification);
        }

        // The graph should have data the moment the page opens.
        if (page == Page::eq)
            updateOutputSpectrum();
    }

    // Layout and repaint follow every switch, whether a page opened or closed.
    updatePageVisibility();
    resized();
    repaint();
}

void SlivverAudioProcessorEditor::commitSeed()
{
    // The text goes through parseLeadingInteger and is then clamped to 1..maxCommittedSeed: "0" or
    // empty text gives 1, and "42x" gives 42.
    const auto value =
        juce::jlimit<juce::int64> (1, maxCommittedSeed, parseLeadingInteger (seedEditor.getText()));
    setSeedParameter (value);
    // The box then shows what the processor holds, replacing the typed text.
    showProcessorSeed();
}

void SlivverAudioProcessorEditor::setSeedParameter (juce::int64 value)
{
    auto* parameter = audioProcessor.seedParameter;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    parameter->endChangeGesture();
}

void SlivverAudioProcessorEditor::showProcessorSeed()
{
    seedEditor.setText (juce::String (audioProcessor.seed.load()), juce::dontSendNotification);
}

int SlivverAudioProcessorEditor::countSources() const
{
    // The size is read under sourcesLock, the lock taken around the sources list.
    const juce::ScopedLock lock (audioProcessor.sourcesLock);
    return (int) audioProcessor.sources.size();
}

void SlivverAudioProcessorEditor::syncToHost()
{
    if (countSources() == 0)
    {
        bpmPromptActive = false;
        statusLabel.setText ("ADD A SOURCE FIRST", juce::dontSendNotification);
        return;
    }

    statusLabel.setText ("PROCESSING...", juce::dontSendNotification);

    const double target = audioProcessor.hostBpm.load();
    // The call is synchronous and returns how many sources were synced, so the PROCESSING text is
    // replaced before this method returns.
    const int synced = audioProcessor.syncAllSourcesToBpm (target);

    // A true result ends the method here, leaving bpmPromptActive and the status label as they
    // are.
    if (showMissingBpmStatus())
        return;

    bpmPromptActive = false;

    if (synced < 1)
    {
        statusLabel.setColour (juce::Label::textColourId, Palette::textWarning);
        statusLabel.setText ("SYNC FAILED", juce::dontSendNotification);
        statusLabel.setTooltip ("Could not sync the loaded sources. Check their BPM and audio files.");
        return;
    }

    // The tempo shows two decimals, so 120 reads "120.00", as in "3 SOURCES SYNCED @ 120.00 BPM".
    const auto tempo = juce::String (target, 2);
    statusLabel.setColour (juce::Label::textColourId, Palette::textMuted);
    statusLabel.setTooltip ("All loaded sources synced to " + tempo + " BPM.");
    statusLabel.setText (juce::String (synced) + (synced == 1 ? " SOURCE SYNCED @ " : " SOURCES SYNCED @ ") +
                             tempo + " BPM",
                         juce::dontSendNotification);
}
