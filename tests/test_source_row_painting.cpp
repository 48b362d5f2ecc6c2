#include <gtest/gtest.h>

#include "support/EditorFixture.h"
#include "support/PixelChecks.h"
#include "support/SourceRowFixtures.h"

#include "engine/SlivverAudioProcessor.h"
#include "ui/Palette.h"
#include "ui/SlivverLookAndFeel.h"
#include "ui/SlivverSliderLookAndFeel.h"
#include "ui/SourceEnableButton.h"
#include "ui/SourceRowComponent.h"
#include "ui/SourceRowPainter.h"
#include "ui/SourceRowPalette.h"
#include "ui/StateIconButton.h"

#include <memory>

// Source rows drawn headless (createComponentSnapshot) at the sizes of the list, with
// pixels checked against the layers they must show: folded and unfolded, disabled,
// playing (reversed or not), zoomed with markers out of view, without waveform or
// tempo, narrower than the strip's minimum, and the marker captions' placement.

namespace
{
using namespace slivver::testing;
using namespace RowPalette;

constexpr int rowWidth = 666; // the list's row width in the smallest window
constexpr int stripWidth = rowWidth - 82;
constexpr int tolerance = 3;

/** The background gradient at (300, 1) of a 666 x 100 row. */
juce::Colour topEdge (juce::Colour top, juce::Colour bottom)
{
    return top.interpolatedWith (bottom, (300.0f * 666.0f + 100.0f) / (666.0f * 666.0f + 100.0f * 100.0f));
}

int xOf (double position, double viewStart = 0.0, int zoom = 1)
{
    return (int) (42.0 + (position - viewStart) * zoom * stripWidth);
}

struct RowPaintFixture : ::testing::Test
{
    RowPaintFixture()
    {
        addSourceRecord (processor, makeSourceRecord (0, "/fixtures/kick.wav"));
        addSourceRecord (processor, makeSourceRecord (1, "/fixtures/snare.wav"));
        processor.hostBpm.store (120.0);
    }

    /** A row for source `index`; `edit` may change the record before the row sees it. */
    std::unique_ptr<SourceRowComponent>
    makeRow (int index, std::function<void (SlivverAudioProcessor::SourceData&)> edit = {},
             int width = rowWidth, bool expanded = false)
    {
        auto data = processor.getSource (index);
        if (edit)
            edit (data);

        auto row = std::make_unique<SourceRowComponent> (processor);
        row->update (index, data, {});
        row->setExpanded (expanded);
        row->setSize (width, expanded ? sourcerow::unfoldedHeight : sourcerow::foldedHeight);
        return row;
    }

    static juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    juce::Colour colour = Palette::sourceColours[0];
    juce::Colour well = waveformWell;
    juce::Colour inside =
        waveformWell.overlaidWith (Palette::sourceColours[0].withAlpha ((juce::uint8) 0x0f));
    SlivverAudioProcessor processor;
};

TEST_F (RowPaintFixture, AFoldedRowShowsItsLayersInOrder)
{
    auto row = makeRow (0);
    const auto image = snapshot (*row);
    ASSERT_EQ (image.getWidth(), rowWidth);
    ASSERT_EQ (image.getHeight(), 100);

    // Background gradient, colour strip and separator.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (20, 90), rowTop, tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (1, 10),
                               rowTop.overlaidWith (colour.withAlpha ((juce::uint8) 0xd9)), tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 99), rowSeparator, 0));

    // Left of START (at 0.1) the strip is shaded; inside the region it is tinted.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (70, 34), well.overlaidWith (outsideShade), tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (130, 34), inside, tolerance));

    // Beat grid: 120 BPM over 4 s puts an eighth note every 1/16 of the strip, from the onset.
    const int gridX = juce::roundToInt (42.0 + (0.1 + 0.0625) * stripWidth);
    EXPECT_TRUE (coloursMatch (
        image.getPixelAt (gridX, 34),
        well.overlaidWith (gridLine).overlaidWith (colour.withAlpha ((juce::uint8) 0x0f)), tolerance));
    const int leftOfOrigin = juce::roundToInt (42.0 + (0.1 - 0.0625) * stripWidth);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (leftOfOrigin, 34),
                               well.overlaidWith (gridLine).overlaidWith (outsideShade), tolerance));

    // The waveform of an idle row at alpha 0.58 (148 of 255), centred on y 53.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (200, 53),
                               inside.overlaidWith (colour.withAlpha ((juce::uint8) 148)), tolerance));

    // START marker line in the colour brightened by 0.45; the full-view overview bar.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (xOf (0.1), 50), colour.brighter (0.45f), tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 95),
                               rowTop.interpolatedWith (rowBottom, 0.5f)
                                   .overlaidWith (colour.withAlpha ((juce::uint8) 0x3d))
                                   .overlaidWith (colour.withAlpha ((juce::uint8) 0xd9)),
                               6));
}

TEST_F (RowPaintFixture, AnUnfoldedRowShowsSlidersCaptionsAndButtons)
{
    auto row = makeRow (0, {}, rowWidth, true);
    const auto image = snapshot (*row);
    ASSERT_EQ (image.getHeight(), 298);

    // Reverse at 0: bare track; gate at 100: filled in its colour. q = 156.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (29 + 40, 141), sliderTrack, tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (185 + 40, 141), juce::Colour (0xff50beeb), tolerance));

    // The gate value box, a rounded field in the text-box fill.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 129), Palette::textBoxFill, tolerance));

    // Copy and paste buttons at (W - 82, 254) and (W - 45, 254).
    EXPECT_TRUE (coloursMatch (image.getPixelAt (rowWidth - 82 + 3, 254 + 14), iconButtonFill, tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (rowWidth - 45 + 3, 254 + 14), iconButtonFill, tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 297), rowSeparator, 0));

    std::vector<PaintedText> texts;
    SourceRowPaintState state;
    state.width = rowWidth;
    state.height = 298;
    state.expanded = true;
    state.colour = colour;
    state.textLog = &texts;
    juce::Image scratch (juce::Image::ARGB, rowWidth, 298, true);
    juce::Graphics g (scratch);
    paintSourceRow (g, state);

    const std::pair<const char*, juce::Rectangle<float>> captions[] = {
        { "REV", { 24, 104, 156, 18 } },     { "GATE", { 180, 104, 156, 18 } },
        { "PROB", { 336, 104, 156, 18 } },   { "GAIN", { 492, 104, 156, 18 } },
        { "PITCH", { 24, 179, 208, 18 } },   { "STRETCH", { 232, 179, 208, 18 } },
        { "REPEAT", { 440, 179, 208, 18 } },
    };

    for (const auto& [text, area] : captions)
    {
        const auto found =
            std::find_if (texts.begin(), texts.end(), [&] (const PaintedText& t) { return t.text == text; });
        ASSERT_NE (found, texts.end()) << text;
        EXPECT_EQ (found->area, area) << text;
        EXPECT_EQ (found->colour, Palette::textMuted) << text;
    }
}

TEST_F (RowPaintFixture, ADisabledRowIsVeiledAndNeverShowsAsPlaying)
{
    processor.notesHeld.store (true);
    processor.playingSourceIndex.store (0);
    processor.setSourceParameterValue (0, SlivverAudioProcessor::SourceControl::enabled, 0.0);
    auto row = makeRow (0);
    ASSERT_FALSE (row->enabled);
    const auto image = snapshot (*row);

    const auto background =
        rowTop.overlaidWith (colour.withAlpha ((juce::uint8) 0x40)).overlaidWith (disabledVeil);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (1, 10), background, tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 1),
                               topEdge (rowTop, rowBottom).overlaidWith (disabledVeil), tolerance))
        << "no playing outline";

    // The waveform at factor 0.1: alpha 26 of 255.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (200, 53),
                               inside.overlaidWith (colour.withAlpha ((juce::uint8) 26)), tolerance));

    std::vector<PaintedText> texts;
    SourceRowPaintState state;
    state.width = rowWidth;
    state.height = 298;
    state.expanded = true;
    state.enabled = false;
    state.textLog = &texts;
    juce::Image scratch (juce::Image::ARGB, rowWidth, 298, true);
    juce::Graphics g (scratch);
    paintSourceRow (g, state);
    ASSERT_FALSE (texts.empty());
    EXPECT_EQ (texts.back().colour, captionDisabled);
}

TEST_F (RowPaintFixture, APlayingRowShowsItsSliceAndPlayhead)
{
    processor.notesHeld.store (true);
    processor.playingSourceIndex.store (1);
    processor.sliceStartFraction.store (0.5f);
    processor.sliceEndFraction.store (0.6f);
    processor.playheadFraction.store (0.55f);

    const auto playingColour = Palette::sourceColours[1];
    const auto insidePlaying = waveformWell.overlaidWith (playingColour.withAlpha ((juce::uint8) 0x0f));
    const int playheadX = juce::roundToInt (42.0 + 0.55 * stripWidth);

    for (const bool reversed : { true, false })
    {
        SCOPED_TRACE (reversed ? "reversed" : "forward");
        processor.sliceReversed.store (reversed);
        auto row = makeRow (1);
        const auto image = snapshot (*row);

        EXPECT_TRUE (coloursMatch (image.getPixelAt (20, 90), rowPlayingTop, tolerance));
        // The 1.5-pixel outline centred on y 1 covers three quarters of this pixel row.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (300, 1),
                                   topEdge (rowPlayingTop, rowPlayingBottom)
                                       .overlaidWith (playingColour.withAlpha ((juce::uint8) (0xd9 * 3 / 4))),
                                   12))
            << "playing outline";
        EXPECT_TRUE (coloursMatch (image.getPixelAt (350, 34),
                                   insidePlaying.overlaidWith (playingColour.withAlpha ((juce::uint8) 0x38)),
                                   tolerance))
            << "the sounding slice";
        EXPECT_TRUE (
            coloursMatch (image.getPixelAt (playheadX, 34), reversed ? playingColour : Palette::white, 0))
            << "a reversed slice draws its playhead in the source colour";

        // The waveform of the playing row at full alpha.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (200, 53), playingColour, 0));
    }

    // The other row is not playing.
    auto idle = makeRow (0);
    EXPECT_TRUE (coloursMatch (snapshot (*idle).getPixelAt (20, 90), rowTop, tolerance));
}

TEST_F (RowPaintFixture, MarkersOutOfViewDrawNothingButTheShadeStaysRight)
{
    // Zoomed 4x on 0.5 .. 0.75: START at 0.1 lies left of the view, STOP at 1.0 right of it.
    auto left = makeRow (0);
    left->zoomAnchor = 0.625;
    left->changeZoom (+2);
    ASSERT_DOUBLE_EQ (left->viewStart, 0.5);

    auto image = snapshot (*left);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (44, 34), inside, tolerance))
        << "no shade: the region goes on";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (46, 50),
                               inside.overlaidWith (colour.withAlpha ((juce::uint8) 148)), tolerance))
        << "no START marker";

    // The overview shows the visible quarter from x = 42 + 0.5 w.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (42 + stripWidth / 2 + 20, 94),
                               colour.withAlpha ((juce::uint8) 0xd9), 60));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (42 + 20, 94), colour.withAlpha ((juce::uint8) 0xd9), 60));

    // START beyond the right edge: the whole strip lies before the region and is shaded.
    auto right = makeRow (0,
                          [] (auto& d)
                          {
                              d.start = 0.9;
                              d.onsetPosition = 0.9;
                          });
    right->zoomAnchor = 0.0;
    right->changeZoom (+2);
    image = snapshot (*right);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (44, 34), well.overlaidWith (outsideShade), tolerance));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (42 + stripWidth - 3, 34), well.overlaidWith (outsideShade),
                               tolerance));

    std::vector<PaintedText> texts;
    SourceRowPaintState state;
    state.width = rowWidth;
    state.colour = colour;
    state.view = { 0.5, 4 };
    state.start = 0.1;
    state.stop = 1.0;
    state.textLog = &texts;
    juce::Image scratch (juce::Image::ARGB, rowWidth, 100, true);
    juce::Graphics g (scratch);
    paintSourceRow (g, state);
    EXPECT_TRUE (texts.empty()) << "neither marker has a caption";
}

TEST_F (RowPaintFixture, NoWaveformNoTempoAndATinyRow)
{
    processor.hostBpm.store (0.0);
    auto empty = makeRow (0,
                          [] (auto& d)
                          {
                              d.waveform.clear();
                              d.bpm = 0.0;
                          });
    const auto image = snapshot (*empty);

    // No waveform column at the centre line and no grid line where one would be.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (200, 53), inside, tolerance));
    const int gridX = juce::roundToInt (42.0 + (0.1 + 0.0625) * stripWidth);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (gridX, 34), inside, tolerance));
    // Markers still drawn.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (xOf (0.1), 50), colour.brighter (0.45f), tolerance));

    // A row narrower than 84 pixels has a one-pixel strip, and paints without trouble.
    auto tiny = makeRow (0, {}, 60);
    const auto small = snapshot (*tiny);
    ASSERT_EQ (small.getWidth(), 60);
    EXPECT_TRUE (coloursMatch (small.getPixelAt (20, 99), rowSeparator, 0));

    const auto record = processor.getSource (0);
    SourceRowPaintState state;
    state.width = 60;
    state.colour = colour;
    state.waveform = &record.waveform;
    state.view = { 0.5, 2 }; // both markers left of the view
    state.start = 0.1;
    state.stop = 0.2;
    juce::Image strip (juce::Image::ARGB, 60, 100, true);
    {
        juce::Graphics g (strip);
        paintSourceRow (g, state);
    }
    // One column of waveform (the loudest value of the whole source) and nothing beside it.
    // (The blue source colour shows in the blue channel; the row around it is dark.)
    EXPECT_GT (strip.getPixelAt (42, 40).getBlue(), 120);
    EXPECT_LT (strip.getPixelAt (41, 40).getBlue(), 60);
    EXPECT_LT (strip.getPixelAt (43, 40).getBlue(), 60);
}

TEST_F (RowPaintFixture, MarkerCaptionsMoveOutsideWhenTheMarkersAreClose)
{
    struct CaptionCase
    {
        const char* name;
        double start, stop;
        juce::Rectangle<float> startBox, stopBox;
    };

    // START at x 217.2; STOP 50 and 200 pixels to its right, or START at the left edge.
    const CaptionCase cases[] = {
        { "50 pixels apart", 0.3, 0.3 + 50.0 / stripWidth, { 164, 78, 46, 12 }, { 274, 78, 40, 12 } },
        { "200 pixels apart", 0.3, 0.3 + 200.0 / stripWidth, { 214, 78, 44, 12 }, { 380, 78, 40, 12 } },
        { "start at the left edge", 0.0, 1.0, { 42, 78, 44, 12 }, { 589, 78, 40, 12 } },
        { "both at the right edge", 0.999, 1.0, { 572, 78, 46, 12 }, { 609, 78, 40, 12 } },
    };

    for (const auto& c : cases)
    {
        std::vector<PaintedText> texts;
        SourceRowPaintState state;
        state.width = rowWidth;
        state.colour = colour;
        state.start = c.start;
        state.stop = c.stop;
        state.textLog = &texts;
        juce::Image scratch (juce::Image::ARGB, rowWidth, 100, true);
        juce::Graphics g (scratch);
        paintSourceRow (g, state);

        ASSERT_EQ (texts.size(), 2u) << c.name;
        EXPECT_EQ (texts[0].text, "START");
        EXPECT_EQ (texts[0].area, c.startBox) << c.name;
        EXPECT_EQ (texts[1].text, "STOP");
        EXPECT_EQ (texts[1].area, c.stopBox) << c.name;
        EXPECT_EQ (texts[0].colour, colour.brighter (0.45f));
    }
}

TEST_F (RowPaintFixture, TheCachedBackgroundIsTheGradientItReplaces)
{
    const auto record = processor.getSource (0);
    RowBackgroundCache cache;

    for (const bool playing : { false, true })
    {
        SourceRowPaintState state;
        state.width = rowWidth;
        state.height = 298;
        state.colour = colour;
        state.playing = playing;
        state.expanded = true;
        state.waveform = &record.waveform;

        juce::Image direct (juce::Image::ARGB, rowWidth, 298, true),
            cached (juce::Image::ARGB, rowWidth, 298, true);
        {
            juce::Graphics g (direct);
            paintSourceRow (g, state);
        }
        state.backgroundCache = &cache;
        for (int pass = 0; pass < 2; ++pass) // the second paint reuses the image
        {
            juce::Graphics g (cached);
            paintSourceRow (g, state);
        }

        int differing = 0;
        for (int y = 0; y < 298; y += 3)
            for (int x = 0; x < rowWidth; x += 3)
                differing += coloursMatch (direct.getPixelAt (x, y), cached.getPixelAt (x, y), 1) ? 0 : 1;

        EXPECT_EQ (differing, 0) << (playing ? "playing" : "idle");
    }
}

TEST_F (RowPaintFixture, TheFoldButtonShowsItsSign)
{
    auto row = makeRow (0);
    row->setLookAndFeel (&getGlobalLookAndFeel());
    auto& button = row->expandButton;

    // The sign's horizontal stroke crosses the button's centre in white; "-" has no
    // vertical stroke above it.
    const auto plus = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_GT (plus.getPixelAt (13, 13).getBrightness(), 0.8f);
    EXPECT_GT (plus.getPixelAt (13, 9).getBrightness(), 0.8f) << "the vertical stroke of +";

    button.setButtonText ("-");
    const auto minus = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_GT (minus.getPixelAt (13, 13).getBrightness(), 0.8f);
    EXPECT_LT (minus.getPixelAt (13, 9).getBrightness(), 0.6f);
    row->setLookAndFeel (nullptr);
}

TEST (RowButtons, EnableSwitchAndIconButtonsDrawTheirStates)
{
    SourceEnableButton enable;
    enable.colour = Palette::sourceColours[3];
    enable.setSize (20, 22);

    enable.setToggleState (true, juce::dontSendNotification);
    auto on = enable.createComponentSnapshot (enable.getLocalBounds());
    EXPECT_TRUE (coloursMatch (on.getPixelAt (10, 11), Palette::sourceColours[3], 0));
    EXPECT_TRUE (coloursMatch (on.getPixelAt (4, 11), enableWell, tolerance));

    enable.setToggleState (false, juce::dontSendNotification);
    auto off = enable.createComponentSnapshot (enable.getLocalBounds());
    EXPECT_TRUE (coloursMatch (off.getPixelAt (10, 11), enableWell, 0));

    enable.triggerClick();
    pump();
    EXPECT_TRUE (enable.getToggleState()) << "a click toggles it";

    StateIconButton copy (StateIconButton::Kind::Copy), paste (StateIconButton::Kind::Paste);
    EXPECT_EQ (copy.getName(), "Copy State");
    EXPECT_EQ (paste.getName(), "Paste State");
    EXPECT_EQ (copy.getTooltip(), "Copy this source's settings");
    EXPECT_EQ (paste.getTooltip(), "Paste the copied settings into this source");

    copy.setSize (30, 28);
    paste.setSize (30, 28);
    const auto copyImage = copy.createComponentSnapshot (copy.getLocalBounds());
    const auto pasteImage = paste.createComponentSnapshot (paste.getLocalBounds());

    EXPECT_TRUE (coloursMatch (copyImage.getPixelAt (3, 14), iconButtonFill, tolerance));
    EXPECT_TRUE (coloursMatch (copyImage.getPixelAt (15, 0), iconButtonOutline, 40));

    // Centre (15, 14): the copy glyph's back sheet has its top edge at y 7; the paste
    // glyph's first text line runs through the centre at y 15.
    EXPECT_GT (copyImage.getPixelAt (10, 7).getBrightness(), 0.5f);
    EXPECT_LT (copyImage.getPixelAt (15, 15).getBrightness(), 0.3f);
    EXPECT_GT (pasteImage.getPixelAt (15, 15).getBrightness(), 0.5f);
    EXPECT_LT (pasteImage.getPixelAt (10, 7).getBrightness(), 0.3f);
}

TEST (RowSliderLook, DrawsTheTrackValueAndThumbInTheSlidersColours)
{
    SlivverSliderLookAndFeel look;
    juce::Slider slider;
    slider.setLookAndFeel (&look);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (50.0);
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff64d791));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff64d791).brighter (0.3f));
    slider.setSize (200, 34);

    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    // The thumb spans the columns of row 17 in the thumb colour; its centre dot is lighter.
    const auto thumbColour = juce::Colour (0xff64d791).brighter (0.3f);
    int first = -1, last = -1;
    for (int x = 0; x < 200; ++x)
        if (coloursMatch (image.getPixelAt (x, 17), thumbColour, 6))
            last = (first < 0 ? (first = x) : x);

    const int thumbX = (first + last) / 2;
    EXPECT_GE (last - first, 8) << "an 11-pixel thumb";
    EXPECT_GT (image.getPixelAt (thumbX, 16).getBrightness(), thumbColour.getBrightness() + 0.02f)
        << "centre dot";
    ASSERT_GT (thumbX, 80);
    ASSERT_LT (thumbX, 120);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (thumbX - 25, 17), juce::Colour (0xff64d791), tolerance))
        << "value part";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (thumbX + 25, 17), sliderTrack, tolerance))
        << "rest of the track";
    EXPECT_TRUE (image.getPixelAt (thumbX + 25, 8).isTransparent()) << "nothing above the 5-pixel track";

    slider.setLookAndFeel (nullptr);
}
} // namespace
