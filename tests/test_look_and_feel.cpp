/*
 * Checks the look-and-feel's drawing by painting buttons, fields, labels and a knob through the
 * shared global look-and-feel and comparing single pixels with palette colours within small
 * tolerances. Most tests give a component a name, and sometimes a text or toggle state, then
 * attach the look-and-feel and snapshot at scale 1. They probe coordinates worked out from the
 * geometry in the comments, and the tests that attach the look-and-feel detach it again. Font
 * tests read heights and faces from the same object. The last suites cover the embedded-resource
 * lookup, the typeface loaded through it and the wrapping of palette colours.
 */
#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include "ui/EmbeddedResources.h"
#include "ui/Palette.h"
#include "ui/SlivverFonts.h"
#include "ui/SlivverLookAndFeel.h"

#include "BinaryData.h"

#include <cstring>

namespace
{
using LnF = SlivverLookAndFeel;

using slivver::testing::coloursMatch;

// A macro rather than a function, so a failure is reported at the caller's line; the streamed
// coordinates show which probe failed, and the parentheses let callers pass expressions.
#define EXPECT_PIXEL(image, x, y, colour, tolerance)                                                         \
    EXPECT_TRUE (coloursMatch ((image).getPixelAt (x, y), colour, tolerance)) << "at " << (x) << ", " << (y)

// One row of the button table: the text shown, the component name the look-and-feel keys its style
// on, the toggle state, and the expected inner fill and edge outline colours.
struct ButtonCase
{
    const char* text;
    const char* name;
    bool toggledOn;
    juce::Colour fill;
    juce::Colour outline;
};

// Renders the whole local bounds with children at scale 1.0, so image pixel (x, y) is component
// pixel (x, y); every probe coordinate in these tests relies on that mapping.
juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace

// The second row pairs lower-case text with an unrelated name and still expects the add-button
// colours, so the add style follows the text case-insensitively; the last row shows that an empty
// name falls back to the plain fill and outline.
TEST (LookAndFeel, ButtonClassesFillAndOutline)
{
    const ButtonCase cases[] = {
        { "+ ADD SOURCE", "Add Source", false, LnF::addButtonFill, Palette::accent },
        { "+ add source", "Anything", false, LnF::addButtonFill, Palette::accent },
        { "MASTER FX", "Master Control", true, LnF::buttonOnFill, Palette::accent },
        { "MASTER FX", "Master Control", false, LnF::buttonFill, LnF::buttonOutline },
        { "EQ", "EQ Page", true, LnF::buttonOnFill, Palette::accent },
        { "EQ", "EQ Page", false, LnF::buttonFill, LnF::buttonOutline },
        { "MIXER", "Mixer Page", true, LnF::buttonOnFill, Palette::accent },
        { "DECLICK ON", "Declick Enabled", true, LnF::buttonOnFill, Palette::accent },
        { "INFO", "Info Page", true, LnF::buttonOnFill, Palette::accent },
        { "EQ ON", "EQ Enabled", true, LnF::buttonOnFill, Palette::accent },
        { "EQ ON", "EQ Enabled", false, LnF::buttonFill, LnF::buttonOutline },
        // Not one of the toggle-style names: a lit toggle state changes nothing.
        { "SYNC TO HOST", "Sync To Host", true, LnF::buttonFill, LnF::buttonOutline },
        { "RND", "", false, LnF::buttonFill, LnF::buttonOutline },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " / " + c.text + (c.toggledOn ? " on" : " off"));
        juce::TextButton button (c.text);
        button.setName (c.name);
        button.setLookAndFeel (&getGlobalLookAndFeel());
        button.setSize (140, 30);
        button.setToggleState (c.toggledOn, juce::dontSendNotification);

        const auto image = snapshotOf (button);
        // (24, 4) lies inside the rounded fill; (70, 0) on the top edge and (0, 15) on the left
        // edge both sit on the outline stroke.
        EXPECT_PIXEL (image, 24, 4, c.fill, 1);
        EXPECT_PIXEL (image, 70, 0, c.outline, 1);
        EXPECT_PIXEL (image, 0, 15, c.outline, 1);
        // Detaches the shared look-and-feel before the button is destroyed, so no iteration leaves
        // it attached to a dead component.
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeel, MasterControlDotFollowsToggleState)
{
    for (const bool on : { true, false })
    {
        juce::TextButton button ("MASTER FX");
        button.setName ("Master Control");
        button.setLookAndFeel (&getGlobalLookAndFeel());
        // 92 x 27 gives the inset height whose centre, 13.5, the dot geometry below uses.
        button.setSize (92, 27);
        button.setToggleState (on, juce::dontSendNotification);

        // Dot of diameter 6 at x 9, centred on the inset height: centre (12, 13.5).
        const auto image = snapshotOf (button);
        // Both probes lie within about one pixel of the centre (12, 13.5), well inside the radius
        // of 3, so antialiasing at the dot's rim cannot reach them.
        EXPECT_PIXEL (image, 12, 13, on ? Palette::accent : LnF::indicatorOff, 1);
        EXPECT_PIXEL (image, 11, 14, on ? Palette::accent : LnF::indicatorOff, 1);
        // Left of the dot is fill again.
        EXPECT_PIXEL (image, 6, 13, on ? LnF::buttonOnFill : LnF::buttonFill, 1);
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeel, NoDotOnOtherToggles)
{
    juce::TextButton button ("EQ");
    button.setName ("EQ Page");
    button.setLookAndFeel (&getGlobalLookAndFeel());
    button.setSize (74, 27);
    button.setToggleState (true, juce::dontSendNotification);
    // The same pixel that holds the dot for "Master Control" shows plain lit fill here, so the dot
    // is tied to that name alone.
    EXPECT_PIXEL (snapshotOf (button), 12, 13, LnF::buttonOnFill, 1);
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, RowButtonsUseTheirOwnColour)
{
    const auto own = Palette::sourceColours[2];
    // The fill is the button's own colour moved 55% of the way toward rowButtonShade, channel by
    // channel; the outline keeps the unmixed colour.
    const auto expectedFill = own.interpolatedWith (LnF::rowButtonShade, 0.55f);

    for (const char* name : { "Source Expand", "Remove Source" })
    {
        SCOPED_TRACE (name);
        juce::TextButton button;
        button.setName (name);
        button.setColour (juce::TextButton::buttonColourId, own);
        button.setLookAndFeel (&getGlobalLookAndFeel());
        button.setSize (30, 30);

        const auto image = snapshotOf (button);
        // (4, 4) is inside the fill; (15, 0) is the middle of the top edge, on the outline.
        EXPECT_PIXEL (image, 4, 4, expectedFill, 1);
        EXPECT_PIXEL (image, 15, 0, own, 1);
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeel, RemoveButtonDrawsCross)
{
    juce::TextButton button;
    button.setName ("Remove Source");
    button.setColour (juce::TextButton::buttonColourId, Palette::sourceColours[4]);
    button.setLookAndFeel (&getGlobalLookAndFeel());
    // An odd size of 31 puts the inset centre on a half pixel, (15.5, 15.5), so pixel (15, 15) is
    // covered by both diagonals.
    button.setSize (31, 31);

    // Inset centre (15.5, 15.5): the cross passes through pixel (15, 15) and its diagonals,
    // while (15, 9) lies between the arms.
    const auto image = snapshotOf (button);
    const auto fill = Palette::sourceColours[4].interpolatedWith (LnF::rowButtonShade, 0.55f);
    // Both strokes cover the centre, so the mark is composited twice there.
    EXPECT_PIXEL (image, 15, 15, fill.overlaidWith (LnF::crossMark).overlaidWith (LnF::crossMark), 3);
    // (12, 12) and (18, 12) each sit 3.5 pixels from the centre on one diagonal, so only one
    // stroke covers them; tolerance 3 allows for antialiasing.
    EXPECT_PIXEL (image, 12, 12, fill.overlaidWith (LnF::crossMark), 3);
    EXPECT_PIXEL (image, 18, 12, fill.overlaidWith (LnF::crossMark), 3);
    // (15, 9) is 6.5 pixels straight above the centre, in the open wedge between the two arms, so
    // it keeps the plain fill with tolerance 1.
    EXPECT_PIXEL (image, 15, 9, fill, 1);
    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, HighlightBrightensThenDownDarkens)
{
    juce::TextButton button ("+ ADD SOURCE");
    // No name and no look-and-feel are set; the call below goes to the global object directly, and
    // the red colour passed in is ignored because the add style's own fill wins.
    button.setSize (180, 36);

    struct Case
    {
        bool highlighted, down;
        juce::Colour fill;
    };

    // The highlighted and down cases expect brighter(0.12) and darker(0.18) of the same literal
    // base, and the combined case applies both in that order.
    const Case cases[] = {
        { false, false, LnF::addButtonFill },
        { true, false, juce::Colour (0xff246f84).brighter (0.12f) },
        { false, true, juce::Colour (0xff246f84).darker (0.18f) },
        { true, true, juce::Colour (0xff246f84).brighter (0.12f).darker (0.18f) },
    };

    for (const auto& c : cases)
    {
        // A fresh transparent image per case, so one case's paint never shows through into the
        // next.
        juce::Image image (juce::Image::ARGB, 180, 36, true);
        juce::Graphics g (image);
        getGlobalLookAndFeel().drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        // (90, 18) is the centre of the 180 x 36 button, away from the outline.
        EXPECT_PIXEL (image, 90, 18, c.fill, 1);
    }

    // Brightened by 0.12: each channel v -> 255 - (255 - v) / 1.12.
    EXPECT_NE (cases[1].fill, LnF::addButtonFill);
}

TEST (LookAndFeel, ZeroSizeButtonDrawsWithoutError)
{
    // The button is never sized, so its bounds are empty; the "Master Control" name also selects
    // the dot branch.
    juce::TextButton button ("+ ADD SOURCE");
    button.setName ("Master Control");
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    getGlobalLookAndFeel().drawButtonBackground (g, button, juce::Colours::red, true, true);
    // Only reaching this line is checked: a crash or a failed assertion in the drawing would fail
    // the test.
    SUCCEED();
}

TEST (LookAndFeel, ButtonFonts)
{
    auto& lnf = getGlobalLookAndFeel();

    struct Case
    {
        const char* name;
        int height;
        float fontHeight;
    };

    // Exact heights are compared to within 1e-4, so any change to how a button's height maps to
    // its font size must update this table.
    const Case cases[] = {
        { "Source Expand", 30, 21.0f }, { "Master Control", 27, 11.5f },  { "EQ Page", 27, 11.5f },
        { "Mixer Page", 27, 11.5f },    { "Declick Enabled", 27, 11.5f }, { "Info Page", 27, 11.5f },
        { "EQ Enabled", 27, 11.5f },    { "Sync To Host", 20, 9.6f },     { "Add Source", 36, 14.0f },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setName (c.name);
        const auto font = lnf.getTextButtonFont (button, c.height);
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f) << c.name;
        // Every named button gets a bold face from uiFontFamily(), whatever its height.
        EXPECT_TRUE (font.isBold()) << c.name;
        EXPECT_EQ (font.getTypefaceName(), uiFontFamily()) << c.name;
    }
}

TEST (LookAndFeel, TextFontsAreRegular14)
{
    auto& lnf = getGlobalLookAndFeel();
    juce::Label label;
    juce::ComboBox box;

    for (const auto& font : { lnf.getPopupMenuFont(), lnf.getLabelFont (label), lnf.getComboBoxFont (box) })
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_FALSE (font.isBold());
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }

    // makeSlivverFont uses the height it is given unchanged; the fonts above fix 14.
    EXPECT_EQ (makeSlivverFont (9.0f).getHeight(), 9.0f);
}

TEST (LookAndFeel, PopupMenuColours)
{
    auto& lnf = getGlobalLookAndFeel();
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff19222b));
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::textColourId), juce::Colour (0xffe6eef4));
    // Two calls return the same object, so colours set on it are seen by every test in the
    // process.
    EXPECT_EQ (&getGlobalLookAndFeel(), &lnf);
}

TEST (LookAndFeel, FieldsAndComboBox)
{
    auto& lnf = getGlobalLookAndFeel();

    {
        juce::TextEditor editor;
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        lnf.fillTextEditorBackground (g, 100, 30, editor);
        lnf.drawTextEditorOutline (g, 100, 30, editor);
        // (50, 15) is the editor's centre and (50, 0) its top row, where the outline is drawn over
        // the fill.
        EXPECT_PIXEL (image, 50, 15, LnF::fieldFill, 1);
        EXPECT_PIXEL (image, 50, 0, LnF::fieldOutline, 1);
    }

    {
        juce::ComboBox box;
        juce::Image image (juce::Image::ARGB, 120, 36, true);
        juce::Graphics g (image);
        // The box is drawn with the button up and the arrow-area arguments all zero; the chevron
        // position still follows from the 120 x 36 size.
        lnf.drawComboBox (g, 120, 36, false, 0, 0, 0, 0, box);
        EXPECT_PIXEL (image, 30, 18, LnF::fieldFill, 1);
        EXPECT_PIXEL (image, 60, 0, LnF::fieldOutline, 1);
        // Chevron apex at (103, 0.49 * 36 + 3 = 20.64).
        EXPECT_GT (image.getPixelAt (103, 20).getBrightness(), LnF::fieldFill.getBrightness() + 0.25f);
        // Six pixels above the apex in the same column is still plain field fill.
        EXPECT_PIXEL (image, 103, 14, LnF::fieldFill, 1);
    }
}

TEST (LookAndFeel, OutputEqTextBoxIsAFieldAtHalfAlphaWhenDisabled)
{
    for (const bool enabled : { true, false })
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        slider.setName ("Output EQ Gain");
        slider.setLookAndFeel (&getGlobalLookAndFeel());
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 22);
        slider.setBounds (0, 0, 200, 29);
        slider.setEnabled (enabled);

        juce::Label* label = nullptr;

        // The slider owns its text box as a child Label; the last Label found is kept.
        for (auto* child : slider.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                label = l;

        ASSERT_NE (label, nullptr);
        label->setText ("0.0", juce::dontSendNotification);

        juce::Image image (juce::Image::ARGB, label->getWidth(), label->getHeight(), true);
        {
            juce::Graphics g (image);
            getGlobalLookAndFeel().drawLabel (g, *label);
        }

        // A disabled slider is expected to draw its box at alpha 128, half of the enabled 255.
        const auto alpha = (juce::uint8) (enabled ? 255 : 128);
        // x 4 at half height lies inside the box, clear of its outline.
        EXPECT_PIXEL (image, 4, label->getHeight() / 2, LnF::fieldFill.withAlpha (alpha), 2);
        // Row 0 holds half of the fill's edge under the whole outline stroke.
        const auto edge = LnF::fieldFill.withAlpha ((juce::uint8) (alpha / 2))
                              .overlaidWith (LnF::fieldOutline.withAlpha (alpha));
        EXPECT_PIXEL (image, label->getWidth() / 2, 0, edge, 3);
        slider.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeel, OtherLabelsKeepTheBaseDrawing)
{
    juce::Label label ("Plain", "TEXT");
    label.setSize (80, 20);
    juce::Image image (juce::Image::ARGB, 80, 20, true);
    {
        juce::Graphics g (image);
        getGlobalLookAndFeel().drawLabel (g, label);
    }
    // The base drawing fills with the label's transparent background: no field.
    EXPECT_EQ (image.getPixelAt (2, 10).getAlpha(), 0);
}

TEST (LookAndFeel, RotaryKnob)
{
    juce::Slider slider;
    slider.setColour (juce::Slider::thumbColourId, Palette::sourceColours[1]);
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        // Position 0.5 between -pi/2 and pi/2: the pointer points straight up.
        getGlobalLookAndFeel().drawRotarySlider (g, 0, 0, 100, 100, 0.5f, -juce::MathConstants<float>::halfPi,
                                                 juce::MathConstants<float>::halfPi, slider);
    }
    // r = 35 around (50, 50): body inside, rim on the circle, pointer dot at the top.
    EXPECT_PIXEL (image, 65, 55, Palette::knobBody, 1);
    // (85, 50) is exactly 35 pixels right of the centre, on the rim.
    EXPECT_PIXEL (image, 85, 50, LnF::knobRim, 1);
    // (49, 14) is about 36 pixels above the centre, where the pointer's dot ends.
    EXPECT_PIXEL (image, 49, 14, Palette::sourceColours[1], 1);
    // (50, 30) is on the pointer line; only its green channel is compared against the body's, with
    // a margin of 100.
    EXPECT_GT (image.getPixelAt (50, 30).getGreen(), Palette::knobBody.getGreen() + 100) << "pointer line";
    // (50, 20) lies between the line and the dot and stays body colour.
    EXPECT_PIXEL (image, 50, 20, Palette::knobBody, 1);
    // The corner (95, 95) lies outside the radius-35 circle, so nothing is painted there.
    EXPECT_EQ (image.getPixelAt (95, 95).getAlpha(), 0);
}

//==============================================================================
TEST (EmbeddedResources, SuffixAndCaseRules)
{
    struct Case
    {
        const char* name;
        const char* expectedData;
        int expectedSize;
    };

    // A request matches when it is a case-insensitive suffix of an embedded file name: "Black.otf"
    // and "image.PNG" match, while "DisplayBlack" (no extension), "XDisplayBlack.otf" (longer than
    // the file name) and a trailing space do not.
    const Case cases[] = {
        { "black.OTF", SlivverBinaryData::DisplayBlack_otf, SlivverBinaryData::DisplayBlack_otfSize },
        { "DisplayBlack.otf", SlivverBinaryData::DisplayBlack_otf, SlivverBinaryData::DisplayBlack_otfSize },
        { "Black.otf", SlivverBinaryData::DisplayBlack_otf, SlivverBinaryData::DisplayBlack_otfSize },
        { "DISPLAYTHIN.OTF", SlivverBinaryData::DisplayThin_otf, SlivverBinaryData::DisplayThin_otfSize },
        { "LogoImage.png", SlivverBinaryData::LogoImage_png, SlivverBinaryData::LogoImage_pngSize },
        { "image.PNG", SlivverBinaryData::LogoImage_png, SlivverBinaryData::LogoImage_pngSize },
        // The first file in table order wins: LogoImage.png is tested first.
        { "g", SlivverBinaryData::LogoImage_png, SlivverBinaryData::LogoImage_pngSize },
        { "nothing.ttf", nullptr, 0 },
        { "DisplayBlack", nullptr, 0 },
        { "XDisplayBlack.otf", nullptr, 0 },
        { "Black.otf ", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        // Preset to a nonzero value so the test can see that a miss writes 0 rather than leaving
        // the old size.
        int size = 12345;
        const char* data = findEmbeddedResource (c.name, size);
        EXPECT_EQ (data, c.expectedData) << c.name;
        EXPECT_EQ (size, c.expectedSize) << c.name;
    }
}

TEST (EmbeddedResources, FilesHaveTheExpectedFormats)
{
    int size = 0;
    const char* black = findEmbeddedResource ("DisplayBlack.otf", size);
    ASSERT_NE (black, nullptr);
    // Guards the four-byte memcmp below from reading past the end of the data.
    ASSERT_GT (size, 4);
    EXPECT_EQ (std::memcmp (black, "OTTO", 4), 0) << "OpenType with CFF outlines";

    const char* thin = findEmbeddedResource ("DisplayThin.otf", size);
    ASSERT_NE (thin, nullptr);
    EXPECT_EQ (std::memcmp (thin, "OTTO", 4), 0);

    const char* logo = findEmbeddedResource ("LogoImage.png", size);
    ASSERT_NE (logo, nullptr);
    // Decodes the PNG straight from the embedded bytes; an ARGB format shows the logo carries an
    // alpha channel.
    const auto image = juce::ImageFileFormat::loadFrom (logo, (size_t) size);
    EXPECT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
}

TEST (Fonts, EmbeddedTypefaceLoadsAndMissingOnesFallBack)
{
    // The loader accepts the same suffix names as findEmbeddedResource and returns null for a name
    // that matches nothing.
    EXPECT_NE (loadEmbeddedTypeface ("Black.otf"), nullptr);
    EXPECT_NE (loadEmbeddedTypeface ("DisplayThin.otf"), nullptr);
    EXPECT_EQ (loadEmbeddedTypeface ("missing.otf"), nullptr);

    const auto typeface = getSlivverTypeface();
    ASSERT_NE (typeface, nullptr);
    // Repeated calls return the same pointer, so the typeface is created once and then shared.
    EXPECT_EQ (getSlivverTypeface().get(), typeface.get()) << "one shared typeface";

    // The display face has outlines for the title's letters.
    juce::GlyphArrangement glyphs;
    // At height 100, an "S" whose outline is taller than 50 shows that real glyph outlines were
    // loaded rather than an empty glyph.
    glyphs.addLineOfText (juce::Font (typeface).withHeight (100.0f), "S", 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    EXPECT_GT (path.getBounds().getHeight(), 50.0f);
}

TEST (Fonts, FamilyIsTheDefaultSansSerif)
{
    EXPECT_EQ (uiFontFamily(), juce::Font::getDefaultSansSerifFontName());
    // The same reference is returned each time, so the family name is stored once.
    EXPECT_EQ (&uiFontFamily(), &uiFontFamily());
    const auto font = makeSlivverFont (12.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_FALSE (font.isBold());
}

TEST (Palette, SourceColoursWrapByColourIndex)
{
    EXPECT_EQ (Palette::sourceColour (0), juce::Colour (0xff4691ff));
    EXPECT_EQ (Palette::sourceColour (2), juce::Colour (0xffb45aff));
    // 10 maps to entry 2, and 7 is valid, so non-negative indices wrap over eight entries.
    EXPECT_EQ (Palette::sourceColour (10), juce::Colour (0xffb45aff));
    EXPECT_EQ (Palette::sourceColour (7), juce::Colour (0xff8c82ff));
    // Negative indices give the last entry rather than wrapping, since -3 taken modulo 8 would
    // give entry 5.
    EXPECT_EQ (Palette::sourceColour (-1), Palette::sourceColours[7]);
    EXPECT_EQ (Palette::sourceColour (-3), Palette::sourceColours[7]);
    // withAlpha replaces only the top byte, so the accent's colour bytes stay in the low 24 bits.
    EXPECT_EQ (Palette::accent.withAlpha ((juce::uint8) 0x17).getARGB(), 0x1753cfe0u);
}
