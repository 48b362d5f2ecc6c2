/*
 * Builds single MixerStripComponent instances on a real processor's parameters, either source slot
 * 0's gain or the master volume. It checks the fader's set-up, its two-way binding, drag gestures
 * and typed values through the slider's own API. Painting is checked on software snapshots:
 * helpers work out where each meter segment should sit from the strip's size, count segment runs
 * down a pixel column, and compare pixels and text placement against expected colours within a
 * tolerance.
 */
#include <gtest/gtest.h>

#include "support/MouseEvents.h"

#include "ui/MixerStripComponent.h"
#include "engine/SlivverAudioProcessor.h"
#include "support/PixelChecks.h"
#include "support/TextInk.h"
#include "ui/MixerFaderLookAndFeel.h"
#include "ui/Palette.h"
#include "ui/SlivverFonts.h"

#include <cmath>
#include <memory>

// One mixer strip on its own: the fader's set-up and binding, typed values, and the
// strip's painting (scale, meter, fader look) checked on snapshots.

namespace
{
using slivver::testing::coloursMatch;
using slivver::testing::showsText;
using Control = SlivverAudioProcessor::SourceControl;

// Reference colours for snapshot comparisons: an unlit meter segment, the top segments when lit,
// and the colour the source strips are built with.
const juce::Colour unlitSegment{ 0xff273b44 };
const juce::Colour hotSegment{ 0xfff8ae69 };
const juce::Colour sourceBlue{ 0xff4691ff };
// Built from its UTF-8 bytes so the tooltip comparison matches the exact character the strip uses.
const juce::String emDash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

struct StripFixture : ::testing::Test
{
    // Strips bind to parameters owned by this processor; they are locals inside each test, so they
    // are destroyed before the fixture's processor.
    SlivverAudioProcessor processor;

    juce::RangedAudioParameter& sourceGain (int slot)
    {
        return *processor.sourceParameters[slot][(int) Control::gain];
    }

    // A source strip is always bound to slot 0's gain; the defaults match a mixer-page source
    // strip width.
    std::unique_ptr<MixerStripComponent> makeSourceStrip (int width = 126, int height = 300)
    {
        auto strip =
            std::make_unique<MixerStripComponent> (sourceGain (0), "SOURCE 01", "drums", sourceBlue, false);
        strip->setSize (width, height);
        return strip;
    }

    std::unique_ptr<MixerStripComponent> makeMasterStrip (int width = 136, int height = 300)
    {
        auto strip = std::make_unique<MixerStripComponent> (*processor.masterVolumeParameter, "MASTER",
                                                            "OUTPUT", Palette::accent, true);
        strip->setSize (width, height);
        return strip;
    }

    // Children are included so the fader and its value box appear in the image, and the scale of
    // 1.0 keeps one image pixel per component pixel.
    static juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // The slider's text box is its only Label child; this returns null if the slider has no text
    // box.
    static juce::Label* valueBox (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }
};

//==============================================================================
struct FaderCase
{
    bool master;
    const char* name;
    juce::String tooltip;
    double minimum, maximum;
    const char* parameterId;
};

TEST_F (StripFixture, FaderIsSetUpForItsParameter)
{
    const FaderCase cases[] = {
        { false, "SOURCE 01 Gain", "SOURCE 01 " + emDash + " source gain", -24.0, 12.0, "source_1_gain" },
        { true, "Master Volume", "Master Volume " + emDash + " output level", -60.0, 12.0, "master_volume" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto strip = c.master ? makeMasterStrip() : makeSourceStrip();
        auto& fader = strip->fader;
        const auto colour = c.master ? Palette::accent : sourceBlue;

        EXPECT_EQ (fader.getName(), c.name);
        EXPECT_EQ (fader.getTooltip(), c.tooltip);
        EXPECT_EQ (fader.getMinimum(), c.minimum);
        EXPECT_EQ (fader.getMaximum(), c.maximum);
        EXPECT_NEAR (fader.getInterval(), 0.1, 1.0e-6);
        EXPECT_EQ (fader.getTextValueSuffix(), " dB");
        EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (fader.isTextBoxEditable());
        EXPECT_EQ (fader.getTextBoxWidth(), 94);
        EXPECT_EQ (fader.getTextBoxHeight(), 27);
        EXPECT_EQ (&fader.getLookAndFeel(), &getMixerFaderLookAndFeel());
        EXPECT_EQ (fader.findColour (juce::Slider::thumbColourId), colour);
        EXPECT_EQ (fader.findColour (juce::Slider::trackColourId), colour.withAlpha ((juce::uint8) 0xcc));
        EXPECT_EQ (fader.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffe5f0f4));
        EXPECT_EQ (fader.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0xff1c2933));
        EXPECT_EQ (fader.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xff415765));
        EXPECT_TRUE (fader.isVisible());
        EXPECT_EQ (fader.getParentComponent(), strip.get());
        // The fader sits at x 29, y 77 and is the strip width minus 42 wide (84 for 126). At 300
        // high it is 179 = 300 - 121 tall.
        EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (29, 77, strip->getWidth() - 42, 179));
        EXPECT_EQ (strip->meterLevel, 0.0f);

        // Snapping: 0.1 dB steps across the whole range.
        fader.setValue (c.minimum + 0.04, juce::sendNotificationSync);
        EXPECT_NEAR (fader.getValue(), c.minimum, 1.0e-4);
        fader.setValue (3.26, juce::sendNotificationSync);
        EXPECT_NEAR (fader.getValue(), 3.3, 1.0e-4);
        EXPECT_EQ (fader.getTextFromValue (-6.0), "-6.0 dB");

        auto& parameter = c.master
                              ? static_cast<juce::RangedAudioParameter&> (*processor.masterVolumeParameter)
                              : sourceGain (0);
        EXPECT_EQ (parameter.getParameterID(), c.parameterId);
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), 3.3, 1.0e-4);
    }
}

TEST_F (StripFixture, SmallStripKeepsTheFaderTallEnoughToUse)
{
    auto strip = makeSourceStrip (126, 150);
    // At 150 high, 150 - 121 would leave only 29 pixels, so the fader height is held at 100
    // instead.
    EXPECT_EQ (strip->fader.getBounds(), juce::Rectangle<int> (29, 77, 84, 100));
}

TEST_F (StripFixture, FaderAndParameterFollowEachOther)
{
    auto strip = makeSourceStrip();
    auto& gain = sourceGain (0);

    // Host automation moves the fader at once (we are on the message thread).
    gain.setValueNotifyingHost (gain.convertTo0to1 (-6.5f));
    EXPECT_NEAR (strip->fader.getValue(), -6.5, 1.0e-4);

    strip->fader.setValue (4.2, juce::sendNotificationSync);
    EXPECT_NEAR (gain.convertFrom0to1 (gain.getValue()), 4.2, 1.0e-4);
}

/** Counts the change gestures a parameter reports. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int starts = 0, ends = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    // The flag says whether a gesture begins or ends, and each is counted separately.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? starts : ends); }
};

juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::Point<float> down)
{
    // The last argument reports whether the pointer has moved away from the press point, which is
    // what separates a drag from a plain press.
    return slivver::testing::mouseEvent (target, position, down, position != down);
}

TEST_F (StripFixture, FaderDragIsOneGesture)
{
    auto strip = makeSourceStrip();
    auto& fader = strip->fader;
    GestureCounter counter;
    sourceGain (0).addListener (&counter);

    const float x = (float) fader.getWidth() / 2.0f;
    // The press starts on the pixel for 0 dB, in the middle of the fader's width.
    const auto start = juce::Point<float> (x, (float) fader.getPositionOfValue (0.0));
    fader.mouseDown (mouseAt (fader, start, start));

    // Moving down a vertical fader lowers the value, so 30 pixels down must end below -1 dB.
    for (float dy : { 5.0f, 12.0f, 20.0f, 30.0f })
        fader.mouseDrag (mouseAt (fader, start.translated (0.0f, dy), start));

    fader.mouseUp (mouseAt (fader, start.translated (0.0f, 30.0f), start));
    sourceGain (0).removeListener (&counter);

    // Several value changes happen between exactly one begin and one end, so a host records the
    // drag as a single gesture.
    EXPECT_EQ (counter.starts, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_GE (counter.changes, 2);
    EXPECT_LT (fader.getValue(), -1.0);
    EXPECT_NEAR (sourceGain (0).convertFrom0to1 (sourceGain (0).getValue()), fader.getValue(), 1.0e-4);
}

struct TypedCase
{
    const char* text;
    double sourceResult, masterResult; // NAN: unchanged
};

TEST_F (StripFixture, TypedValuesAlwaysLeaveAValidValue)
{
    // Out-of-range numbers clamp to each fader's own range, so "-30 dB" gives -24 on a source
    // strip but stays -30 on the master. "3.46 dB" snaps to 3.5. Text that does not parse leaves
    // the value where it was.
    const TypedCase cases[] = {
        { "99", 12.0, 12.0 }, { "-100", -24.0, -60.0 }, { "-30 dB", -24.0, -30.0 }, { "1e9", 12.0, 12.0 },
        { "+6", 6.0, 6.0 },   { "3.46 dB", 3.5, 3.5 },  { "-7.5dB", -7.5, -7.5 },   { "abc", NAN, NAN },
        { "", NAN, NAN },     { "dB", NAN, NAN },       { "nan", NAN, NAN },        { "--", NAN, NAN },
    };

    for (bool master : { false, true })
    {
        auto strip = master ? makeMasterStrip() : makeSourceStrip();
        auto& fader = strip->fader;
        auto* box = valueBox (fader);
        ASSERT_NE (box, nullptr);
        auto& parameter = master ? static_cast<juce::RangedAudioParameter&> (*processor.masterVolumeParameter)
                                 : sourceGain (0);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (master ? "master: " : "source: ") + c.text);
            // Resetting to -3 before each case lets a rejected entry be recognised by the value
            // staying at -3.
            fader.setValue (-3.0, juce::sendNotificationSync);
            box->setText (c.text, juce::sendNotificationSync);

            const double expected = std::isnan (master ? c.masterResult : c.sourceResult)
                                        ? -3.0
                                        : (master ? c.masterResult : c.sourceResult);
            EXPECT_NEAR (fader.getValue(), expected, 1.0e-4);
            EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), expected, 1.0e-4);
            // Whatever was typed, the box ends up showing the fader's formatted value, so no stray
            // text is left behind.
            EXPECT_EQ (box->getText(), fader.getTextFromValue (fader.getValue()));
        }
    }
}

//==============================================================================
/** Centre of meter segment i (0 = bottom) of a strip of size w x h. */
juce::Point<int> segmentCentre (int w, int h, int i)
{
    // The meter is h - 163 tall, but at least 8, split into 15 segments. At h 300 the height is
    // 137 and the pitch 9.133, so segment 0's top is 137 + 84 - 9.133 + 1 = 212.87 and its centre
    // is floor(212.87 + 3.567) = 216.
    const float meterHeight = std::max ((float) h - 163.0f, 8.0f);
    const float pitch = meterHeight / 15.0f;
    const float top = meterHeight + 84.0f - (float) (i + 1) * pitch + 1.0f;
    // Segments leave a 2-pixel gap but are at least 2 pixels tall; the column centre is 17 pixels
    // in from the right edge.
    return { w - 17, (int) std::floor (top + std::max (pitch - 2.0f, 2.0f) / 2.0f) };
}

/** Number of separate segments met walking down the meter column at x. */
int countSegments (const juce::Image& image, int x, juce::Colour unlit)
{
    int runs = 0;
    bool inside = false;

    // Scans from y 73 down to 72 above the bottom and counts each start of a run matching the
    // unlit colour, so gaps between segments separate the runs.
    for (int y = 73; y < image.getHeight() - 72; ++y)
    {
        const bool segment = coloursMatch (image.getPixelAt (x, y), unlit, 6);
        runs += (segment && !inside) ? 1 : 0;
        inside = segment;
    }

    return runs;
}

TEST_F (StripFixture, SourceStripPaintsItsScaleTitlesAndMeter)
{
    auto strip = makeSourceStrip();
    const auto image = snapshot (*strip);

    // Meter column at x 106..112: fifteen dark segments of pitch 137 / 15.
    EXPECT_EQ (countSegments (image, 109, unlitSegment), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE (coloursMatch (image.getPixelAt (109, segmentCentre (126, 300, i).y), unlitSegment, 4))
            << i;
    // Pixels two or more columns outside the meter column on either side must not show segment
    // colour, which bounds the column's width.
    EXPECT_FALSE (coloursMatch (image.getPixelAt (104, segmentCentre (126, 300, 7).y), unlitSegment, 4));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (114, segmentCentre (126, 300, 7).y), unlitSegment, 4));

    EXPECT_TRUE (coloursMatch (image.getPixelAt (60, 14), sourceBlue, 2));                 // colour bar
    EXPECT_TRUE (coloursMatch (image.getPixelAt (3, 150), juce::Colour (0xff304552), 40)); // outline

    EXPECT_TRUE (showsText (image, "SOURCE 01", { 6, 24, 114, 20 }, makeSlivverBoldFont (13.0f),
                            juce::Justification::centred, juce::Colour (0xffebf4f7)));
    EXPECT_TRUE (showsText (image, "drums", { 8, 45, 110, 16 }, makeSlivverFont (10.0f),
                            juce::Justification::centred, juce::Colour (0xff849eae)));
    EXPECT_TRUE (showsText (image, "GAIN", { 8, 257, 110, 13 }, makeSlivverFont (9.0f),
                            juce::Justification::centred, juce::Colour (0xff849eae)));

    // The scale: +12 at y 85, -12 at 85 + 24 * 137 / 36, -24 at the bottom (h - 78).
    const juce::Colour scale (0xff68828f);
    // The scale is linear in dB from +12 at y 85 over the 137-pixel meter. On a source strip (36
    // dB range), -12 is 24 dB down: 85 + 24 * 137 / 36 = 176.3.
    const float minus12 = 85.0f + 24.0f * 137.0f / 36.0f;
    EXPECT_TRUE (showsText (image, "+12", { 8, 79, 28, 13 }, makeSlivverFont (9.0f),
                            juce::Justification::centredRight, scale));
    EXPECT_TRUE (showsText (image, "-12", { 8, minus12 - 6.0f, 28, 13 }, makeSlivverFont (9.0f),
                            juce::Justification::centredRight, scale));
    EXPECT_TRUE (showsText (image, "-24", { 8, 216, 28, 13 }, makeSlivverFont (9.0f),
                            juce::Justification::centredRight, scale));
    EXPECT_TRUE (
        coloursMatch (image.getPixelAt (40, 222), scale, 70)); // the -24 tick, half a pixel wide each way
}

TEST_F (StripFixture, MasterStripUsesItsOwnScaleAndOutline)
{
    auto strip = makeMasterStrip();
    const auto image = snapshot (*strip);

    EXPECT_EQ (countSegments (image, 119, unlitSegment), 15); // meter column at x 116
    EXPECT_TRUE (coloursMatch (image.getPixelAt (68, 14), Palette::accent, 2));
    EXPECT_TRUE (showsText (image, "MASTER", { 6, 24, 124, 20 }, makeSlivverBoldFont (13.0f),
                            juce::Justification::centred, juce::Colour (0xffebf4f7)));
    EXPECT_TRUE (showsText (image, "OUTPUT", { 8, 45, 120, 16 }, makeSlivverFont (10.0f),
                            juce::Justification::centred, juce::Colour (0xff849eae)));

    const juce::Colour scale (0xff68828f);
    // The master spans 72 dB, from +12 down to -60, so -24 is 36 dB down: 85 + 36 * 137 / 72 =
    // 153.5.
    const float minus24 = 85.0f + 36.0f * 137.0f / 72.0f;
    EXPECT_TRUE (showsText (image, "-24", { 8, minus24 - 6.0f, 28, 13 }, makeSlivverFont (9.0f),
                            juce::Justification::centredRight, scale));
    EXPECT_TRUE (showsText (image, "-60", { 8, 216, 28, 13 }, makeSlivverFont (9.0f),
                            juce::Justification::centredRight, scale));
    // The master's outline is its accent at alpha 0x99, far brighter than a source strip's.
    auto source = makeSourceStrip (136, 300);
    const auto sourceImage = snapshot (*source);
    // A source strip of the same width, sampled at the same outline pixel, is the baseline the
    // master's outline is compared with.
    EXPECT_GT (image.getPixelAt (2, 150).getGreen(), sourceImage.getPixelAt (2, 150).getGreen() + 25);
    EXPECT_GT (image.getPixelAt (2, 150).getBlue(), sourceImage.getPixelAt (2, 150).getBlue() + 25);
}

struct MeterCase
{
    float level;
    int lit;
};

TEST_F (StripFixture, MeterLightsSegmentsOnASquareRootScale)
{
    // The lit count is 15 * sqrt(level) rounded up: 0.0089 gives 1.42 and 2 lit, 0.25 gives 7.5
    // and 8, and 0.81 gives 13.5 and 14.
    const MeterCase cases[] = { { 0.0f, 0 }, { 0.0089f, 2 }, { 0.25f, 8 }, { 0.81f, 14 }, { 1.0f, 15 } };
    auto strip = makeSourceStrip();
    // Lit segments use the strip colour at alpha 0xf2, so the comparison below uses the opaque
    // colour with a wider tolerance for the blend with the background.
    const auto lit = sourceBlue.withAlpha ((juce::uint8) 0xf2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        strip->meterLevel = c.level;
        const auto image = snapshot (*strip);

        for (int i = 0; i < 15; ++i)
        {
            const auto pixel = image.getPixelAt (109, segmentCentre (126, 300, i).y);

            if (i >= c.lit)
                EXPECT_TRUE (coloursMatch (pixel, unlitSegment, 4)) << i;
            else if (i >= 13)
                EXPECT_TRUE (coloursMatch (pixel, hotSegment, 16)) << i;
            else
                EXPECT_TRUE (coloursMatch (pixel, lit.withAlpha ((juce::uint8) 255), 16)) << i;
        }
    }
}

TEST_F (StripFixture, FaderCapSitsAtTheValueAndTheValueBoxShowsIt)
{
    auto strip = makeSourceStrip();
    strip->fader.setValue (0.0, juce::sendNotificationSync);
    const auto image = snapshot (*strip);

    // The fader is 84 wide at x 29, so cx is its centre column. capY converts the fader-local
    // position of 0 dB into strip coordinates by adding the fader's y of 77.
    const int cx = 29 + 84 / 2;
    const int capY = 77 + (int) std::round (strip->fader.getPositionOfValue (0.0));
    const auto cap = image.getPixelAt (cx + 12, capY - 3);
    EXPECT_TRUE (coloursMatch (cap, sourceBlue, 48)) << cap.toDisplayString (true);
    int gripRed = 0; // the light grip line across the cap's middle
    for (int y = capY - 2; y <= capY + 2; ++y)
        gripRed = std::max (gripRed, (int) image.getPixelAt (cx, y).getRed());
    EXPECT_GE (gripRed, 0xb0);
    EXPECT_LT (image.getPixelAt (cx, capY - 5).getRed(), 0x90);
    // Four pixels left of centre, the groove shows its dark colour both above and below the cap.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (cx - 4, capY + 30), juce::Colour (0xff071016), 3)); // groove
    EXPECT_TRUE (coloursMatch (image.getPixelAt (cx - 4, capY - 30), juce::Colour (0xff071016), 3));
    // In the centre column, the groove is filled from the bottom up to the cap, so the pixel below
    // differs from the groove colour while the one above matches it.
    EXPECT_FALSE (
        coloursMatch (image.getPixelAt (cx, capY + 30), juce::Colour (0xff071016), 20));         // level fill
    EXPECT_TRUE (coloursMatch (image.getPixelAt (cx, capY - 30), juce::Colour (0xff071016), 3)); // none above

    // The value box: dark field, outline in the thumb colour, the value in bold 11.
    auto* box = valueBox (strip->fader);
    ASSERT_NE (box, nullptr);
    // The box bounds are in fader coordinates, so the fader's position is added to find the box in
    // the strip snapshot.
    const auto boxArea = box->getBounds() + strip->fader.getPosition();
    EXPECT_TRUE (coloursMatch (image.getPixelAt (boxArea.getX() + 4, boxArea.getCentreY()),
                               juce::Colour (0xff13222b), 3));
    EXPECT_TRUE (showsText (image, "0.0 dB", boxArea.toFloat(), makeSlivverBoldFont (11.0f),
                            juce::Justification::centred, juce::Colour (0xffecf7f9)));
}

} // namespace
