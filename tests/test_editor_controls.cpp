/*
 * Checks the editor's static setup and layout against fixed expectations. A table of ControlCase
 * rows, each with an accessor that reaches one control inside any editor, gives the expected name,
 * tooltip, button text, button kind and bounds at both size limits. One test walks the table
 * twice, first at the opening size 760x620 and then after a resize to 1500x1250. Other tests check
 * the empty list content sizes, combo box items, slider styles and default values. They also cover
 * which controls each page shows, switching between pages, and which dropped files the editor
 * accepts and loads.
 */
#include <gtest/gtest.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "support/EditorFixture.h"
#include "support/SourceFixtures.h"
#include "ui/SlivverLookAndFeel.h"

#include <functional>
#include <memory>
#include <vector>

// The editor's controls: texts, names, tooltips, kinds and bounds at both size
// limits, the layout of the empty lists, per-page visibility and page switching.

namespace
{
using Editor = SlivverAudioProcessorEditor;

using slivver::testing::EditorFixture;
using slivver::testing::pump;

// One expected row per control. The accessor lets the static table be built without an editor, and
// each test applies it to the fixture's editor. An empty text, name or tooltip means the control
// must report an empty string.
struct ControlCase
{
    // Used only as the SCOPED_TRACE label, so a failure names the row that broke.
    const char* member;
    std::function<juce::Component&(Editor&)> get;
    juce::String text;          // button text; unused for other controls
    juce::String componentName; // empty: none
    juce::String tooltip;
    // Compared as plain numbers in the test below: kind 2 must not be a TextButton, and kind 1
    // must have clicking-toggles-state on.
    int kind; // 0 push button, 1 toggle button, 2 other control
    juce::Rectangle<int> atMinimum, atMaximum;
};

// Turns a pointer to a data member into an accessor. It compiles only for members whose type
// converts to juce::Component&.
template <typename Member> std::function<juce::Component&(Editor&)> field (Member Editor::*member)
{
    return [member] (Editor& e) -> juce::Component& { return e.*member; };
}

// Array elements cannot be named by a pointer to member, so the slider index is captured by value
// instead.
std::function<juce::Component&(Editor&)> slider (size_t k)
{
    return [k] (Editor& e) -> juce::Component& { return e.eqBandSliders[k]; };
}

// The table is a function-local static, built once on first use and shared by both passes of the
// bounds test.
const std::vector<ControlCase>& controlTable()
{
    // The order fixes push = 0, toggle = 1 and other = 2, which is what the literal 1 and 2 in the
    // test compare against.
    enum
    {
        push,
        toggle,
        other
    };

    // The x values agree with a centred column 700 wide at 760 and 1100 wide at 1500. For example,
    // masterControlButton sits 112 into it: (760 - 700) / 2 + 112 = 142, and (1500 - 1100) / 2 +
    // 112 = 312.
    static const std::vector<ControlCase> table = {
        { "sourceViewport",
          field (&Editor::sourceViewport),
          {},
          "Source Viewport",
          {},
          other,
          { 40, 202, 680, 198 },
          { 210, 202, 1080, 828 } },
        { "masterControlButton",
          field (&Editor::masterControlButton),
          "MASTER FX",
          "Master Control",
          "Link source controls: changing one source applies that value to all sources",
          toggle,
          { 142, 161, 92, 27 },
          { 312, 161, 92, 27 } },
        { "eqPageButton",
          field (&Editor::eqPageButton),
          "EQ",
          "EQ Page",
          "Open the global output EQ page",
          toggle,
          { 242, 161, 74, 27 },
          { 412, 161, 74, 27 } },
        { "mixerPageButton",
          field (&Editor::mixerPageButton),
          "MIXER",
          "Mixer Page",
          "Open the source and master volume mixer",
          toggle,
          { 324, 161, 86, 27 },
          { 494, 161, 86, 27 } },
        { "declickButton",
          field (&Editor::declickButton),
          "DECLICK ON",
          "Declick Enabled",
          "Smooth the start and end of each slice to prevent clicks",
          toggle,
          { 418, 161, 106, 27 },
          { 588, 161, 106, 27 } },
        { "infoPageButton",
          field (&Editor::infoPageButton),
          "INFO",
          "Info Page",
          "Open the contact and plugin information page",
          toggle,
          { 532, 161, 70, 27 },
          { 702, 161, 70, 27 } },
        { "addEqBandButton",
          field (&Editor::addEqBandButton),
          "+ BAND",
          "Add EQ Band",
          "Add an output EQ band (up to eight)",
          push,
          { 418, 161, 80, 27 },
          { 988, 161, 80, 27 } },
        { "removeEqBandButton",
          field (&Editor::removeEqBandButton),
          "REMOVE",
          "Remove EQ Band",
          "Remove the selected EQ band",
          push,
          { 506, 161, 82, 27 },
          { 1076, 161, 82, 27 } },
        { "eqEnabledButton",
          field (&Editor::eqEnabledButton),
          "EQ ON",
          "EQ Enabled",
          "Enable or bypass the global output EQ",
          toggle,
          { 596, 161, 110, 27 },
          { 1166, 161, 110, 27 } },
        { "mixerViewport",
          field (&Editor::mixerViewport),
          {},
          "Mixer Viewport",
          {},
          other,
          { 185, 206, 532, 245 },
          { 355, 206, 932, 875 } },
        { "addSourceButton",
          field (&Editor::addSourceButton),
          "+ ADD SOURCE",
          "Add Source",
          "Load an audio sample as a new source (up to 32)",
          push,
          { 42, 414, 180, 36 },
          { 212, 1044, 180, 36 } },
        { "exportButton",
          field (&Editor::exportButton),
          "RENDER 4 BARS WAV",
          "Export WAV",
          "Click to render four bars at the current BPM; then drag this button into your DAW",
          push,
          { 538, 414, 180, 36 },
          { 1108, 1044, 180, 36 } },
        { "emailLinkButton",
          field (&Editor::emailLinkButton),
          "hello@quillon.audio",
          "Info Email",
          "mailto:hello@quillon.audio",
          push,
          { 58, 521, 303, 39 },
          { 228, 1151, 503, 39 } },
        { "websiteLinkButton",
          field (&Editor::websiteLinkButton),
          "quillon.audio",
          "Info Website",
          "https://quillon.audio",
          push,
          { 399, 521, 303, 39 },
          { 769, 1151, 503, 39 } },
        { "chopSizeBox",
          field (&Editor::chopSizeBox),
          {},
          {},
          "Chop Size - automatable in the host",
          other,
          { 60, 521, 155, 36 },
          { 230, 1151, 155, 36 } },
        { "syncButton",
          field (&Editor::syncButton),
          "SYNC TO HOST",
          "Sync To Host",
          "Match sources to host BPM by changing speed and pitch together (resample)",
          push,
          { 287, 521, 185, 36 },
          { 590, 1151, 318, 36 } },
        { "seedEditor",
          field (&Editor::seedEditor),
          {},
          {},
          "Seed - automatable in the host",
          other,
          { 514, 521, 127, 36 },
          { 950, 1151, 260, 36 } },
        { "randomSeedButton",
          field (&Editor::randomSeedButton),
          "RND",
          {},
          "Generate a new random seed",
          push,
          { 649, 521, 50, 36 },
          { 1218, 1151, 50, 36 } },
        { "statusLabel",
          field (&Editor::statusLabel),
          {},
          "Sync Status",
          {},
          other,
          { 277, 560, 205, 16 },
          { 580, 1190, 338, 16 } },
        { "eqTypeBox",
          field (&Editor::eqTypeBox),
          {},
          "EQ Filter Type",
          "Shape of the selected output EQ band",
          other,
          { 47, 530, 125, 29 },
          { 217, 1160, 205, 29 } },
        { "eqBandSliders[0]",
          slider (0),
          {},
          "Output EQ Frequency",
          "Output EQ Frequency of the selected band",
          other,
          { 180, 530, 126, 29 },
          { 430, 1160, 206, 29 } },
        { "eqBandSliders[1]",
          slider (1),
          {},
          "Output EQ Gain",
          "Output EQ Gain of the selected band",
          other,
          { 313, 530, 126, 29 },
          { 643, 1160, 206, 29 } },
        { "eqBandSliders[2]",
          slider (2),
          {},
          "Output EQ Q",
          "Output EQ Q of the selected band",
          other,
          { 446, 530, 126, 29 },
          { 856, 1160, 206, 29 } },
        { "eqBandSliders[3]",
          slider (3),
          {},
          "Output EQ Range",
          "Output EQ Range of the selected band",
          other,
          { 579, 530, 126, 29 },
          { 1069, 1160, 206, 29 } },
    };
    return table;
}

// Controls that are not SettableTooltipClients report an empty tooltip, so their table rows must
// leave the tooltip empty.
juce::String tooltipOf (juce::Component& c)
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
        return client->getTooltip();
    return {};
}
} // namespace

// The constrainer must allow 760x620 up to 1500x1250 with a fixed aspect ratio of 0.0, meaning
// width and height resize independently.
TEST_F (EditorFixture, OpensAtMinimumSizeWithItsResizeLimits)
{
    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), 620);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 760);
    EXPECT_EQ (constrainer->getMinimumHeight(), 620);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1500);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1250);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);

    EXPECT_EQ (editor->selectedEqBand, 0);
    // No page flag is set, so the editor opens on the sources page.
    EXPECT_FALSE (editor->showEqPage || editor->showMixerPage || editor->showInfoPage);
    EXPECT_TRUE (editor->statusLabel.getText().isEmpty());
    EXPECT_EQ (editor->statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xff9b9eaa));
    // The spectrum buffer starts with every displayed bin at the -100 dB floor, checked here at
    // both ends.
    EXPECT_EQ (editor->spectrumDb.front(), -100.0f);
    EXPECT_EQ (editor->spectrumDb.back(), -100.0f);
    // Both the editor and a child button must use the same look and feel object as the fixture's
    // getGlobalLookAndFeel.
    EXPECT_EQ (&editor->getLookAndFeel(), &getGlobalLookAndFeel());
    EXPECT_EQ (editor->tooltipWindow.getParentComponent(), editor.get());
    EXPECT_NE (editor->vectorLogo, nullptr);
    EXPECT_EQ (&editor->addSourceButton.getLookAndFeel(), &getGlobalLookAndFeel());
}

// The first pass runs at the opening size with no setSize call, so it relies on the editor laying
// itself out when it is constructed.
TEST_F (EditorFixture, EveryControlHasItsTextNameTooltipKindAndBounds)
{
    for (const auto& c : controlTable())
    {
        SCOPED_TRACE (c.member);
        auto& component = c.get (*editor);

        EXPECT_EQ (component.getName(), c.componentName);
        EXPECT_EQ (tooltipOf (component), c.tooltip);
        EXPECT_EQ (component.getParentComponent(), editor.get());

        // ASSERT_NE returns from the whole test body, so a button in an "other" row stops all
        // remaining rows.
        if (auto* button = dynamic_cast<juce::TextButton*> (&component))
        {
            ASSERT_NE (c.kind, 2);
            EXPECT_EQ (button->getButtonText(), c.text);
            // Toggle rows must flip state on click; push rows must not.
            EXPECT_EQ (button->getClickingTogglesState(), c.kind == 1);
        }
        else
        {
            // Anything that is not a TextButton (viewports, boxes, sliders, labels) must be marked
            // kind 2.
            EXPECT_EQ (c.kind, 2);
        }

        EXPECT_EQ (component.getBounds(), c.atMinimum);
    }

    // setSize lays out the children synchronously, so the bounds can be read straight afterwards.
    editor->setSize (1500, 1250);

    for (const auto& c : controlTable())
    {
        SCOPED_TRACE (c.member);
        EXPECT_EQ (c.get (*editor).getBounds(), c.atMaximum);
    }
}

// With no sources loaded, the list content must still span its viewport.
TEST_F (EditorFixture, EmptyListsFillTheirViewports)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> sourceList, mixer;
    };

    // Source list: the viewport less 14 pixels for the scroll bar, as tall as the
    // viewport. Mixer with no strips: the monitor span (at least 238 + 8) or the viewport.
    const Case cases[] = { { 760, 620, { 0, 0, 666, 198 }, { 0, 0, 532, 245 } },
                           { 1500, 1250, { 0, 0, 1066, 828 }, { 0, 0, 932, 875 } },
                           { 1400, 700, { 0, 0, 1066, 278 }, { 0, 0, 932, 325 } } };

    // At 1400x700 the widths match the maximum size, because the column is capped at 1100. The
    // heights grow by 80 over the 620 case: 198 + 80 = 278 for the list, 245 + 80 = 325 for the
    // mixer.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor->setSize (c.width, c.height);
        EXPECT_EQ (editor->sourceListContent.getBounds(), c.sourceList);
        EXPECT_EQ (editor->mixerContent.getBounds(), c.mixer);
    }

    // A window 1400 wide keeps the column 1100 wide and centres it.
    EXPECT_EQ (editor->masterControlButton.getX(), 150 + 112);
}

// Checks combo box items, slider setup, seed box colours and default states.
TEST_F (EditorFixture, OtherControlsAreSetUpAsDescribed)
{
    auto& chop = editor->chopSizeBox;
    ASSERT_EQ (chop.getNumItems(), 5);
    const char* chopTexts[] = { "2/1", "1", "1/2", "1/4", "1/8" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (chop.getItemText (i), chopTexts[i]);
        // Item ids are 1-based: the item at index i has id i + 1, so the selected id 4 is "1/4".
        EXPECT_EQ (chop.getItemId (i), i + 1);
    }
    EXPECT_EQ (chop.getSelectedId(), 4); // default "1/4"

    auto& type = editor->eqTypeBox;
    ASSERT_EQ (type.getNumItems(), 6);
    const char* typeTexts[] = { "Bell", "High Pass", "Low Pass", "Low Shelf", "High Shelf", "Notch" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (type.getItemText (i), typeTexts[i]);
        EXPECT_EQ (type.getItemId (i), i + 1);
    }

    // All four band sliders share one style and text box size.
    for (auto& s : editor->eqBandSliders)
    {
        EXPECT_EQ (s.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_TRUE (s.isTextBoxEditable());
        EXPECT_EQ (s.getTextBoxWidth(), 54);
        EXPECT_EQ (s.getTextBoxHeight(), 22);
    }

    // Band 1's controls are bound: frequency 120 Hz, Q 0.80.
    EXPECT_EQ (editor->eqBandSliders[0].getTextFromValue (editor->eqBandSliders[0].getValue()), "120");
    // Q is shown with two decimals.
    EXPECT_EQ (editor->eqBandSliders[2].getTextFromValue (editor->eqBandSliders[2].getValue()), "0.80");

    // The seed box opens showing the default seed 1337.
    EXPECT_EQ (editor->seedEditor.getText(), "1337");
    EXPECT_EQ (editor->seedEditor.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (editor->seedEditor.findColour (juce::TextEditor::backgroundColourId),
               juce::Colour (0xff22262c));
    EXPECT_EQ (editor->seedEditor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (editor->seedEditor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff535a66));
    EXPECT_EQ (editor->statusLabel.getJustificationType(), juce::Justification::centred);

    // Toggles follow their parameters through the attachments.
    EXPECT_FALSE (editor->masterControlButton.getToggleState());
    // Declick and EQ start on, and master control starts off.
    EXPECT_TRUE (editor->declickButton.getToggleState());
    EXPECT_TRUE (editor->eqEnabledButton.getToggleState());
}

// Each expected string holds one character per page, in the order sources, EQ, mixer, info. For
// example, "1011" for declickButton means it is hidden only on the EQ page. The three
// page-selector rows are "1111", visible everywhere.
TEST_F (EditorFixture, EachPageShowsItsOwnControls)
{
    auto& e = *editor;
    const std::vector<std::pair<const char*, juce::Component*>> controls = {
        { "sourceViewport", &e.sourceViewport },
        { "addSourceButton", &e.addSourceButton },
        { "exportButton", &e.exportButton },
        { "chopSizeBox", &e.chopSizeBox },
        { "syncButton", &e.syncButton },
        { "statusLabel", &e.statusLabel },
        { "seedEditor", &e.seedEditor },
        { "randomSeedButton", &e.randomSeedButton },
        { "mixerViewport", &e.mixerViewport },
        { "declickButton", &e.declickButton },
        { "infoPageButton", &e.infoPageButton },
        { "emailLinkButton", &e.emailLinkButton },
        { "websiteLinkButton", &e.websiteLinkButton },
        { "eqEnabledButton", &e.eqEnabledButton },
        { "addEqBandButton", &e.addEqBandButton },
        { "removeEqBandButton", &e.removeEqBandButton },
        { "eqTypeBox", &e.eqTypeBox },
        { "eqBandSliders[0]", &e.eqBandSliders[0] },
        { "eqBandSliders[3]", &e.eqBandSliders[3] },
        { "masterControlButton", &e.masterControlButton },
        { "eqPageButton", &e.eqPageButton },
        { "mixerPageButton", &e.mixerPageButton },
    };

    // Columns: sources, EQ, mixer, info page. One string per control, in the order above.
    const std::vector<const char*> expected = {
        "1000", "1000", "1000", "1000", "1000", "1000", "1000", "1000", "0010", "1011", "1011",
        "0001", "0001", "0100", "0100", "0100", "0100", "0100", "0100", "1111", "1111", "1111",
    };
    // Guards against the two lists drifting apart, which would otherwise index past the end of
    // expected.
    ASSERT_EQ (expected.size(), controls.size());

    // Page 0 is the state at opening, so it needs no click. Later pages are reached by clicking
    // straight from one page button to the next without going back to sources.
    juce::Button* pageButtons[] = { nullptr, &e.eqPageButton, &e.mixerPageButton, &e.infoPageButton };

    for (int page = 0; page < 4; ++page)
    {
        if (pageButtons[page] != nullptr)
            click (*pageButtons[page]);

        for (size_t i = 0; i < controls.size(); ++i)
        {
            SCOPED_TRACE (juce::String (controls[i].first) + " on page " + juce::String (page));
            EXPECT_EQ (controls[i].second->isVisible(), expected[i][page] == '1');
        }
    }
}

// Clicking the active page's button again clears every page flag and toggle and returns to the
// sources page. Clicking another page's button switches directly.
TEST_F (EditorFixture, EqThenMixerThenMixerReturnsToTheSourcesPage)
{
    auto& e = *editor;

    click (e.eqPageButton);
    EXPECT_TRUE (e.showEqPage);
    EXPECT_TRUE (e.eqPageButton.getToggleState());

    click (e.mixerPageButton);
    EXPECT_FALSE (e.showEqPage);
    EXPECT_TRUE (e.showMixerPage);
    EXPECT_FALSE (e.showInfoPage);
    EXPECT_FALSE (e.eqPageButton.getToggleState());
    EXPECT_TRUE (e.mixerPageButton.getToggleState());
    EXPECT_FALSE (e.infoPageButton.getToggleState());
    EXPECT_TRUE (e.mixerViewport.isVisible());

    click (e.mixerPageButton);
    EXPECT_FALSE (e.showEqPage || e.showMixerPage || e.showInfoPage);
    EXPECT_FALSE (e.eqPageButton.getToggleState() || e.mixerPageButton.getToggleState() ||
                  e.infoPageButton.getToggleState());
    EXPECT_TRUE (e.sourceViewport.isVisible());
    EXPECT_FALSE (e.mixerViewport.isVisible());

    // The window still renders on every page.
    for (auto* button : { &e.eqPageButton, &e.mixerPageButton, &e.infoPageButton })
    {
        click (*button);
        // Painting each page into a snapshot must succeed; only the image size is compared, not
        // its pixels.
        const auto snapshot = e.createComponentSnapshot (e.getLocalBounds());
        EXPECT_EQ (snapshot.getWidth(), 760);
        EXPECT_EQ (snapshot.getHeight(), 620);
    }
}

// Interest is decided from the file names alone: the "/x" paths do not exist yet are accepted.
// Extension case is ignored (.AIFF, .Mp3, .WAV), and .ogg and .txt are refused.
TEST_F (EditorFixture, FileDropsLoadOnlyAudioFiles)
{
    slivver::testing::TemporaryFolder temp;
    const auto wav = temp.file ("LOOP.WAV");
    ASSERT_TRUE (slivver::testing::writeAudioFile (
        wav, slivver::testing::synthesizeDrumPattern (120.0, 2.0, 44100.0), 44100.0));
    const auto text = temp.file ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    // A directory whose name ends in .wav.d has the extension .d, so it does not count as audio.
    const auto folder = temp.file ("folder.wav.d");
    ASSERT_TRUE (folder.createDirectory());

    const struct
    {
        juce::StringArray files;
        // The editor is interested if at least one file in the list qualifies, as the last case
        // shows.
        bool interested;
    } cases[] = {
        { { text.getFullPathName() }, false },
        { { text.getFullPathName(), folder.getFullPathName() }, false },
        { { "/x/a.aif" }, true },
        { { "/x/a.AIFF" }, true },
        { { "/x/a.flac" }, true },
        { { "/x/a.Mp3" }, true },
        { { "/x/a.ogg" }, false },
        { { folder.getFullPathName(), text.getFullPathName(), wav.getFullPathName() }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor->isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (", ");

    // Export stays disabled until at least one source is loaded.
    EXPECT_FALSE (editor->exportButton.isEnabled());
    // From a mixed drop, only the WAV becomes a source; the folder and the text file are skipped.
    editor->filesDropped ({ folder.getFullPathName(), text.getFullPathName(), wav.getFullPathName() }, 10,
                          10);
    ASSERT_EQ (processor.getNumSources(), 1);
    EXPECT_EQ (processor.getSource (0).path, wav.getFullPathName());
    EXPECT_TRUE (editor->exportButton.isEnabled());
}
