/*
 * Checks that paintEditor draws the editor's layers, texts, title, logos, output strip, activity
 * light and page contents for given sizes and processor states. Each test builds an
 * EditorPaintState, usually from minimumSizeState, and passes it to render. render paints into a
 * fresh ARGB image and points the state's textLog at a vector, so the test sees both the pixels
 * and the texts the painter logged with their areas and colours. Expected pixels are recomputed
 * from the same palette colours and gradient geometry. Processor state is seeded directly:
 * addSources appends sources, and fillMonitor writes the analysis taps the strip and the light
 * read.
 */
#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include "engine/SlivverAudioProcessor.h"
#include "ui/EditorPainter.h"
#include "ui/EmbeddedResources.h"
#include "ui/Palette.h"
#include "ui/PaintHelpers.h"
#include "ui/VectorLogo.h"

#include <cmath>

namespace
{
using namespace paintcolours;

// Fixing the animation phase makes the pulse-dependent pixels the same on every render, so exact
// colours can be asserted.
constexpr float pulseAtMaximum = juce::MathConstants<float>::halfPi; // p = 1

// One paint's result: the image and the texts paintEditor logged while drawing it.
struct Rendered
{
    juce::Image image;
    std::vector<PaintedText> texts;

    // Linear search that returns the first logged entry whose text matches exactly, or nullptr.
    // The pointer aims into texts, so it stays valid only while this Rendered lives unchanged.
    const PaintedText* find (const juce::String& text) const
    {
        for (const auto& t : texts)
            if (t.text == text)
                return &t;

        return nullptr;
    }
};

// The 760 x 620 state that the layout tests treat as the minimum size. Tests copy it and tweak
// width, page, typeface or logos. The viewport bounds are set by hand, so they must be changed
// along with the size, as WideWindowCentresTheColumn does.
EditorPaintState minimumSizeState()
{
    EditorPaintState state;
    state.width = 760;
    state.height = 620;
    state.sourceViewportBounds = { 40, 202, 680, 198 }; // the layout's viewport at this size
    state.animationPhase = pulseAtMaximum;
    return state;
}

// Takes the state by value, so pointing textLog at this result's vector never touches the caller's
// state. The image is created cleared, so unpainted pixels stay transparent black.
Rendered render (const SlivverAudioProcessor& processor, EditorPaintState state)
{
    Rendered result;
    result.image = juce::Image (juce::Image::ARGB, state.width, state.height, true);
    state.textLog = &result.texts;
    juce::Graphics g (result.image);
    paintEditor (g, state, processor);
    return result;
}

void addSources (SlivverAudioProcessor& processor, int count)
{
    // Both vectors grow under the processor's lock, keeping sources and loadedSources the same
    // length.
    const juce::ScopedLock lock (processor.sourcesLock);

    for (int i = 0; i < count; ++i)
    {
        SlivverAudioProcessor::SourceData source;
        // Colour index and parameter slot both equal i, so the sources get distinct colours 0 to
        // count - 1. The other fields keep their defaults, which is enough for the painter to
        // count them, as in "3 LOADED".
        source.colourIndex = i;
        source.parameterSlot = i;
        processor.sources.push_back (source);
        processor.loadedSources.emplace_back();
    }
}

/** Fills the monitor as if `written` buckets had been captured, each with this peak and code. */
void fillMonitor (SlivverAudioProcessor& processor, std::uint64_t written, float peak, std::uint8_t code)
{
    // The monitor has 256 slots. For written = 100, slots 0 to 99 get the peak and code, slots 100
    // to 255 get peak 0 and code 255, and the write index becomes 100.
    auto& taps = processor.analysisTaps;

    for (int i = 0; i < 256; ++i)
    {
        const bool used = (std::uint64_t) i < written;
        taps.monitorPeaks[(size_t) i].store (used ? peak : 0.0f);
        taps.monitorColours[(size_t) i].store (used ? code : (std::uint8_t) 255);
    }

    taps.monitorWriteIndex.store (written);
}

/** The colour of a linear gradient at the centre of pixel (x, y). */
juce::Colour gradientAt (juce::Colour from, juce::Point<float> p1, juce::Colour to, juce::Point<float> p2,
                         int x, int y)
{
    // Projects the pixel centre onto the p1 to p2 axis and clamps the result, so points beyond
    // either end take the end colour. Example: backgroundTop to backgroundBottom over (0,0) to
    // (760,620) at pixel (3,3) gives p = (3.5, 3.5). The dot product is 3.5*760 + 3.5*620 = 4830
    // and the squared length is 962000, so t is about 0.005.
    const auto d = p2 - p1;
    const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
    const float t =
        juce::jlimit (0.0f, 1.0f, ((p - p1).x * d.x + (p - p1).y * d.y) / (d.x * d.x + d.y * d.y));
    return from.interpolatedWith (to, t);
}

using slivver::testing::coloursMatch;

// Compares red, green and blue only, each within the tolerance inclusive. Alpha is ignored.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    // Clipping to the image lets callers pass rectangles that reach past its edges; only the
    // pixels inside are counted.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

/** Bounding box of the pixels near `colour` inside `area`. */
juce::Rectangle<int> boundsOfPixelsNear (const juce::Image& image, juce::Rectangle<int> area,
                                         juce::Colour colour, int tolerance)
{
    // Starts from the first matching pixel and grows by union with each later one. If nothing
    // matches, it returns an empty rectangle. Unlike countPixelsNear, it does not clip the area.
    juce::Rectangle<int> box;
    bool any = false;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                box = any ? box.getUnion (pixel) : pixel;
                any = true;
            }

    return box;
}

// One pixel expectation. The layer name and coordinates appear in the failure message, and the
// tolerance is set per case.
struct PixelCase
{
    const char* layer;
    int x, y;
    juce::Colour expected;
    int tolerance;
};

// Uses EXPECT, so every case is checked and reported even after one fails.
void expectPixels (const juce::Image& image, std::initializer_list<PixelCase> cases)
{
    for (const auto& c : cases)
        EXPECT_TRUE (coloursMatch (image.getPixelAt (c.x, c.y), c.expected, c.tolerance))
            << c.layer << " at " << c.x << ", " << c.y;
}
} // namespace

// Recomputes each layer's colour from the geometry named below: the column runs from x0 = 30 to R
// = 730 in the 760-wide window. Solid fills and outlines allow tolerance 1, gradients 2, and
// translucent overlays 3 for the extra rounding of compositing.
TEST (EditorPainting, LayersAtMinimumSize)
{
    SlivverAudioProcessor processor;
    const auto r = render (processor, minimumSizeState());
    const auto& img = r.image;

    // Geometry of the minimum size: x0 = 30, R = 730, ch = 620.
    const auto headerAt = [] (int x, int y) {
        return gradientAt (panelHighlight, { 30, 25 }, panelShadow, { 730, 137 }, x, y);
    };
    const auto panelAt = [] (int x, int y) {
        return gradientAt (panelTop, { 30, 152 }, panelBottom, { 730, 460 }, x, y);
    };
    const auto footerAt = [] (int x, int y) {
        return gradientAt (footerTop, { 30, 475 }, panelShadow, { 730, 595 }, x, y);
    };
    const auto windowAt = [] (int x, int y) {
        return gradientAt (backgroundTop, { 0, 0 }, backgroundBottom, { 760, 620 }, x, y);
    };
    // Accent at a given alpha byte. overlaidWith composites it over the colour below, so the pulse
    // glow at alpha 56 adds about 22 percent accent to the header gradient.
    const auto accentAlpha = [] (int a) { return Palette::accent.withAlpha ((juce::uint8) a); };

    expectPixels (
        img, {
                 { "background top left", 3, 3, windowAt (3, 3), 2 },
                 { "background bottom right", 756, 616, windowAt (756, 616), 2 },
                 { "background left margin", 10, 300, windowAt (10, 300), 2 },
                 { "header gradient", 300, 60, headerAt (300, 60), 2 },
                 { "header outline top", 380, 25, headerOutline, 1 },
                 { "pulse bar core", 32, 80, Palette::accent, 1 },
                 { "pulse bar glow", 36, 60, headerAt (36, 60).overlaidWith (accentAlpha (56)), 3 },
                 { "tempo box", 565, 110, Palette::knobBody, 1 },
                 { "main panel outline", 380, 152, panelOutline, 1 },
                 { "main panel band", 400, 175, panelHighlight, 1 },
                 { "main panel body", 36, 300, panelAt (36, 300), 2 },
                 { "main panel lower body", 700, 440, panelAt (700, 440), 2 },
                 { "drop icon bar", 371, 274, panelAt (371, 274).overlaidWith (accentAlpha (0xbf)), 3 },
                 { "output strip", 240, 440, stripFill, 1 },
                 { "strip divider", 327, 430, stripOutline, 1 },
                 { "strip centre line", 350, 432, stripFill.overlaidWith (accentAlpha (0x2b)), 1 },
                 { "activity light idle", 245, 431, stripFill.overlaidWith (accentAlpha (0x61)), 1 },
                 { "footer outline", 380, 475, footerOutline, 1 },
                 { "footer gradient", 36, 540, footerAt (36, 540), 2 },
                 { "footer card 1", 150, 575,
                   footerAt (150, 575).overlaidWith (Palette::knobBody.withAlpha ((juce::uint8) 0xb2)), 3 },
                 { "footer card 3", 600, 575,
                   footerAt (600, 575).overlaidWith (Palette::knobBody.withAlpha ((juce::uint8) 0xb2)), 3 },
                 { "footer card tab", 55, 500,
                   footerAt (55, 500)
                       .overlaidWith (Palette::knobBody.withAlpha ((juce::uint8) 0xb2))
                       .overlaidWith (accentAlpha (0xd9)),
                   3 },
             });

    // Outlines on half pixels blend with what lies under them.
    const auto dropEdge = img.getPixelAt (49, 300);
    // Expected colour is a half-and-half mix of the panel gradient and the drop-zone outline.
    // Tolerance 6 allows for antialiasing.
    EXPECT_TRUE (near (dropEdge, panelAt (49, 300).interpolatedWith (dropZoneOutline, 0.5f), 6))
        << dropEdge.toDisplayString (true);
}

// Each text must be logged with exactly this area and colour. At least 4 pixels within 24 of that
// colour must also lie inside the rounded area, which proves glyphs were drawn there and not only
// logged.
TEST (EditorPainting, TextsAtMinimumSize)
{
    SlivverAudioProcessor processor;
    const auto r = render (processor, minimumSizeState());

    struct TextCase
    {
        const char* text;
        juce::Rectangle<float> area;
        juce::Colour colour;
    };

    const TextCase cases[] = {
        { "QUILLON  /  TORVEK", { 156, 39, 380, 23 }, Palette::accent },
        { "HOST TEMPO", { 567, 45, 128, 18 }, Palette::textMuted },
        { "120.00", { 564, 63, 134, 35 }, Palette::textBright },
        { "BPM", { 565, 100, 132, 15 }, Palette::accent },
        { "SOURCES", { 51, 164, 240, 22 }, Palette::textBright },
        { "0 LOADED", { 612, 166, 96, 19 }, Palette::textMuted },
        { "DROP AUDIO FILES HERE", { 61, 310, 638, 25 }, Palette::textBright },
        { "or add a source below", { 61, 337, 638, 19 }, Palette::textMuted },
        { "MANGLE OUT", { 253, 421, 72, 22 }, Palette::textMuted },
        { "CHOP SIZE", { 66, 491, 185, 22 }, Palette::textMuted },
        { "HOST SYNC", { 293, 491, 185, 22 }, Palette::textMuted },
        { "SEED", { 520, 491, 185, 22 }, Palette::textMuted },
        { "v1.1", { 295, 595, 170, 19 }, Palette::textMuted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto* drawn = r.find (c.text);
        // ASSERT leaves the whole test on a missing text, so the later cases are not reported.
        ASSERT_NE (drawn, nullptr);
        EXPECT_EQ (drawn->area, c.area);
        EXPECT_EQ (drawn->colour, c.colour);
        // The glyphs really landed in that rectangle, in that colour.
        EXPECT_GE (countPixelsNear (r.image, c.area.toNearestInt(), c.colour, 24), 4);
    }

    // The sources page draws no page counts of the other pages.
    EXPECT_EQ (r.find ("0 CHANNELS"), nullptr);
}

// Renders the same processor before and after adding three sources, so only the source count
// differs between the two images.
TEST (EditorPainting, DropPromptDisappearsOnceASourceIsLoaded)
{
    SlivverAudioProcessor processor;
    const auto empty = render (processor, minimumSizeState());
    addSources (processor, 3);
    const auto loaded = render (processor, minimumSizeState());

    EXPECT_NE (empty.find ("DROP AUDIO FILES HERE"), nullptr);
    EXPECT_NE (empty.find ("0 LOADED"), nullptr);
    EXPECT_EQ (loaded.find ("DROP AUDIO FILES HERE"), nullptr);
    EXPECT_EQ (loaded.find ("or add a source below"), nullptr);
    ASSERT_NE (loaded.find ("3 LOADED"), nullptr);
    EXPECT_GE (countPixelsNear (loaded.image, { 612, 166, 96, 19 }, Palette::textMuted, 24), 4);

    // The icon and the prompt's text are gone from the pixels too.
    const auto panel = gradientAt (panelTop, { 30, 152 }, panelBottom, { 730, 460 }, 371, 274);
    // Where the drop icon was, the loaded render shows the bare panel gradient.
    EXPECT_TRUE (coloursMatch (loaded.image.getPixelAt (371, 274), panel, 2));
    EXPECT_EQ (countPixelsNear (loaded.image, { 61, 310, 638, 25 }, Palette::textBright, 24), 0);
    // The empty render must show the prompt's pixels, or the zero count above would prove nothing.
    EXPECT_GT (countPixelsNear (empty.image, { 61, 310, 638, 25 }, Palette::textBright, 24), 20);

    // The output strip stays.
    EXPECT_NE (loaded.find ("MANGLE OUT"), nullptr);
}

// 97.5 BPM must appear with two decimals, as "97.50", matching the "120.00" shown at the default
// tempo.
TEST (EditorPainting, HostTempoShowsTwoDecimals)
{
    SlivverAudioProcessor processor;
    processor.hostBpm.store (97.5);
    EXPECT_NE (render (processor, minimumSizeState()).find ("97.50"), nullptr);
}

TEST (EditorPainting, TitleFromTheDisplayTypeface)
{
    SlivverAudioProcessor processor;
    auto state = minimumSizeState();
    // The default state must carry a title typeface, or the pixel bounds below would measure the
    // fallback.
    ASSERT_NE (state.titleTypeface, nullptr);
    const auto r = render (processor, state);

    // 43 pixels high, left edge at x0 + 123 = 153, vertically centred on 89.5.
    const auto box = boundsOfPixelsNear (r.image, { 140, 50, 400, 80 }, Palette::textBright, 40);
    EXPECT_NEAR (box.getX(), 153, 1);
    EXPECT_NEAR (box.getY(), 68, 1);
    EXPECT_NEAR (box.getBottom(), 111, 1);
    EXPECT_LE (box.getWidth(), 380);
    EXPECT_GT (box.getWidth(), 150);
}

// With no typeface, the title is logged as "SLIVVER" in the fallback area. Its pixels must lie
// inside that area and differ in bounds from the display-face render.
TEST (EditorPainting, TitleFallbackWhenTheTypefaceIsMissing)
{
    SlivverAudioProcessor processor;
    auto state = minimumSizeState();
    state.titleTypeface = nullptr;
    const auto r = render (processor, state);

    const auto* title = r.find ("SLIVVER");
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->area, juce::Rectangle<float> (153, 55, 380, 62));

    // Drawn in the bold sans-serif at 43: visible inside the fallback box and not the same
    // glyphs as the display face.
    const auto box = boundsOfPixelsNear (r.image, { 140, 50, 400, 80 }, Palette::textBright, 40);
    EXPECT_FALSE (box.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (153, 55, 380, 62).contains (box)) << box.toString();

    const auto withTypeface = render (processor, minimumSizeState());
    EXPECT_NE (boundsOfPixelsNear (withTypeface.image, { 140, 50, 400, 80 }, Palette::textBright, 40), box);
}

// Width 560 leaves 560 - 380 = 180 pixels for the title. The shrunk title must be 180 wide with
// the full title's aspect ratio and the same vertical centre. For example, a full title of 300 x
// 43 would become 180 x 25.8.
TEST (EditorPainting, NarrowTitleColumnShrinksTheTitle)
{
    SlivverAudioProcessor processor;
    const auto wide = render (processor, minimumSizeState());

    // Narrower than the editor allows: cw - 380 = 180 pixels for the title.
    auto state = minimumSizeState();
    state.width = 560;
    const auto narrow = render (processor, state);

    const auto* full = wide.find ("SLIVVER");
    const auto* shrunk = narrow.find ("SLIVVER");
    ASSERT_NE (full, nullptr);
    ASSERT_NE (shrunk, nullptr);

    EXPECT_NEAR (full->area.getHeight(), 43.0f, 0.01f);
    EXPECT_LE (full->area.getWidth(), 380.0f);
    // If the full title were already narrower than 180, the narrow case would not shrink it and
    // the checks below would pass trivially.
    EXPECT_GT (full->area.getWidth(), 180.0f) << "the case below must really shrink";
    EXPECT_NEAR (shrunk->area.getWidth(), 180.0f, 0.01f);
    EXPECT_NEAR (shrunk->area.getWidth() / shrunk->area.getHeight(),
                 full->area.getWidth() / full->area.getHeight(), 0.01f);
    EXPECT_NEAR (shrunk->area.getCentreY(), 89.5f, 0.01f);
}

TEST (EditorPainting, LogoImageIsDrawnInItsBox)
{
    SlivverAudioProcessor processor;
    auto state = minimumSizeState();
    const auto without = render (processor, state);

    int size = 0;
    // findEmbeddedResource returns the data pointer and writes the byte count into size, which is
    // then passed to the image loader.
    const char* data = findEmbeddedResource ("LogoImage.png", size);
    ASSERT_NE (data, nullptr);
    state.logoImage = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    const auto with = render (processor, state);

    const juce::Rectangle<int> logoBox (65, 45, 56, 66);
    // White pixels in the logo box appear only when logoImage is set. None appear in the 10-pixel
    // strip to its right, so the image stays inside its box.
    EXPECT_EQ (countPixelsNear (without.image, logoBox, juce::Colours::white, 30), 0);
    EXPECT_GT (countPixelsNear (with.image, logoBox, juce::Colours::white, 30), 100);
    EXPECT_EQ (countPixelsNear (with.image, { 124, 40, 10, 80 }, juce::Colours::white, 30), 0);
}

// At 1400 x 800 the column of width cw = 1160 is centred: the margin is (1400 - 1160) / 2 = 120,
// plus the 30 inset gives x0 = 150 and R = 150 + 1160 - 60 = 1250. The footer outline sits 145
// from the bottom, at 655 here and 475 at minimum size. "v1.1" stays centred (615 + 85 = 700), and
// "0 LOADED" stays right-aligned at R - 22 = 1228.
TEST (EditorPainting, WideWindowCentresTheColumn)
{
    SlivverAudioProcessor processor;
    auto state = minimumSizeState();
    state.width = 1400;
    state.height = 800;
    state.sourceViewportBounds = { 160, 202, 1080, 378 };
    const auto r = render (processor, state);

    // cw = 1160, x0 = 150, R = 1250.
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt (600, 25), headerOutline, 1));
    EXPECT_TRUE (coloursMatch (r.image.getPixelAt (600, 800 - 145), footerOutline, 1));
    EXPECT_FALSE (near (r.image.getPixelAt (145, 80), headerOutline, 10));
    EXPECT_EQ (r.find ("v1.1")->area, juce::Rectangle<float> (615, 775, 170, 19));
    EXPECT_EQ (r.find ("0 LOADED")->area, juce::Rectangle<float> (1132, 166, 96, 19));
}

TEST (EditorPainting, OutputStripColumnsFollowTheMonitor)
{
    // Source colour 2 is the one the cases below expect for code 2 and also for code 10.
    const auto violet = Palette::sourceColours[2];

    struct Case
    {
        const char* name;
        std::uint64_t written;
        float peak;
        std::uint8_t code;
        int x, y;
        juce::Colour expected;
    };

    // A drawn column is the strip fill overlaid with the code's colour at alpha 0xe0. An undrawn
    // pixel shows the bare strip fill.
    const auto bar = [] (juce::Colour c)
    { return stripFill.overlaidWith (c.withAlpha ((juce::uint8) 0xe0)); };

    const Case cases[] = {
        { "full scale, violet", 600, 1.0f, 2, 400, 418, bar (violet) },
        { "full scale reaches 32 pixels", 600, 1.0f, 2, 400, 447, bar (violet) },
        { "silence draws nothing", 600, 0.0005f, 2, 400, 420, stripFill },
        { "code 255 draws accent", 600, 1.0f, 255, 400, 420, bar (Palette::accent) },
        { "code 10 wraps to violet", 600, 1.0f, 10, 400, 420, bar (violet) },
        { "quarter peak: half height 8.5", 600, 0.25f, 2, 400, 425, bar (violet) },
        { "quarter peak stays short", 600, 0.25f, 2, 400, 421, stripFill },
        { "not yet written: left part empty", 100, 1.0f, 2, 380, 420, stripFill },
        { "not yet written: right part filled", 100, 1.0f, 2, 500, 420, bar (violet) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case, so one case's monitor contents cannot leak into the next.
        SlivverAudioProcessor processor;
        fillMonitor (processor, c.written, c.peak, c.code);
        const auto r = render (processor, minimumSizeState());
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (c.x, c.y), c.expected, 2));
    }
}

// The light at (245, 431) is idle accent at alpha 0x61 when no note is held. When a note is held,
// it takes the monitored code's colour at alpha 242 (0.95 * 255 = 242.25). Silence or code 255
// makes it fall back to accent.
TEST (EditorPainting, ActivityLight)
{
    struct Case
    {
        const char* name;
        bool held;
        float peak;
        std::uint8_t code;
        juce::Colour expected;
    };

    // With p = 1 a held note lights at alpha fraction 0.95 (242).
    const Case cases[] = {
        { "idle", false, 1.0f, 2, Palette::accent.withAlpha ((juce::uint8) 0x61) },
        { "playing violet", true, 1.0f, 2, Palette::sourceColours[2].withAlpha ((juce::uint8) 242) },
        { "playing silence", true, 0.0005f, 2, Palette::accent.withAlpha ((juce::uint8) 242) },
        { "playing untagged", true, 1.0f, 255, Palette::accent.withAlpha ((juce::uint8) 242) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SlivverAudioProcessor processor;
        processor.notesHeld.store (c.held);
        fillMonitor (processor, 300, c.peak, c.code);
        const auto r = render (processor, minimumSizeState());
        EXPECT_TRUE (coloursMatch (r.image.getPixelAt (245, 431), stripFill.overlaidWith (c.expected), 2));
    }
}

// For each page, lists the texts that must be logged and those that must not, so other pages'
// headers, counts and footers never leak in. selectedEqBand 2 must show as "BAND 03".
TEST (EditorPainting, PageNamesCountsAndFooters)
{
    struct Case
    {
        EditorPage page;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };

    const Case cases[] = {
        { EditorPage::sources,
          { "SOURCES", "2 LOADED", "CHOP SIZE", "HOST SYNC", "SEED", "MANGLE OUT", "v1.1" },
          { "2 CHANNELS", "MASTER", "INFO" } },
        { EditorPage::mixer,
          { "MIXER", "2 CHANNELS", "MASTER", "ACTIVE SOURCE", "OUTPUT PEAK", "IDLE", "-- dB", "v1.1" },
          { "2 LOADED", "MANGLE OUT", "CHOP SIZE" } },
        { EditorPage::eq,
          { "OUTPUT EQ", "BAND 03  /  OUTPUT EQ", "FILTER", "FREQ", "GAIN", "Q", "DYN RANGE",
            "DRAG UP TO ADD  /  DOWN TO REDUCE  /  RANGE -12 / 0 / +12 dB", "v1.1" },
          { "2 LOADED", "2 CHANNELS", "MANGLE OUT" } },
        { EditorPage::info,
          { "INFO", "ARTIST / LABEL", "TORVEK  /  HALVANE RECORDS", "CONTACT / EMAIL", "OFFICIAL WEBSITE",
            "v1.1" },
          { "2 LOADED", "2 CHANNELS", "MANGLE OUT", "DROP AUDIO FILES HERE" } },
    };

    SlivverAudioProcessor processor;
    // One processor with two sources serves every page, so the counts read "2 LOADED" and "2
    // CHANNELS".
    addSources (processor, 2);

    for (const auto& c : cases)
    {
        auto state = minimumSizeState();
        state.page = c.page;
        state.selectedEqBand = 2;
        const auto r = render (processor, state);

        for (const auto* text : c.present)
            EXPECT_NE (r.find (text), nullptr) << text;

        for (const auto* text : c.absent)
            EXPECT_EQ (r.find (text), nullptr) << text;
    }
}

// Master volume is written in dB and shown with one decimal. A playing index of 2 shows as "SOURCE
// 03" and 11 as "SOURCE 12". IDLE appears when no note is held or the index is -1. An output peak
// of 1.0 shows 0.0 dB and 0.5 shows -6.0 dB (20 * log10 0.5). Peaks of 0 and 0.00005 show "-- dB".
TEST (EditorPainting, MixerFooterValues)
{
    struct Case
    {
        float volumeDb;
        bool held;
        int playing;
        float outputPeak;
        const char* master;
        const char* active;
        const char* peak;
    };

    const Case cases[] = {
        { -6.0f, false, 2, 0.0f, "-6.0 dB", "IDLE", "-- dB" },
        { -60.0f, true, 2, 1.0f, "-60.0 dB", "SOURCE 03", "0.0 dB" },
        { 0.0f, true, -1, 0.00005f, "0.0 dB", "IDLE", "-- dB" },
        { 0.0f, true, 11, 0.5f, "0.0 dB", "SOURCE 12", "-6.0 dB" },
    };

    for (const auto& c : cases)
    {
        SlivverAudioProcessor processor;
        ASSERT_NE (processor.masterVolumeParameter, nullptr);
        *processor.masterVolumeParameter = c.volumeDb;
        processor.notesHeld.store (c.held);
        processor.playingSourceIndex.store (c.playing);

        auto state = minimumSizeState();
        state.page = EditorPage::mixer;
        state.outputPeak = c.outputPeak;
        const auto r = render (processor, state);

        EXPECT_NE (r.find (c.master), nullptr) << c.master;
        EXPECT_NE (r.find (c.active), nullptr) << c.active;
        EXPECT_NE (r.find (c.peak), nullptr) << c.peak;
    }
}

TEST (EditorPainting, InfoCardShowsTheVectorLogo)
{
    SlivverAudioProcessor processor;
    // The test owns the logo, and the state only borrows a raw pointer to it, so the logo must
    // outlive both renders.
    const auto logo = createVectorLogo();
    ASSERT_NE (logo, nullptr);

    auto state = minimumSizeState();
    state.page = EditorPage::info;
    const auto without = render (processor, state);
    state.vectorLogo = logo.get();
    const auto with = render (processor, state);

    // Card (48, 210, 664, 234); the logo box is (80, 246, 600, 154).
    const juce::Rectangle<int> logoBox (80, 246, 600, 154);
    EXPECT_EQ (countPixelsNear (without.image, logoBox, juce::Colours::white, 20), 0);
    EXPECT_GT (countPixelsNear (with.image, logoBox, juce::Colours::white, 20), 500);
    // A point inside the card but left of the logo box keeps the plain card fill, so the logo
    // stays inside its box.
    EXPECT_TRUE (coloursMatch (with.image.getPixelAt (60, 300), cardFill, 1));
}

// The callback counts its calls across all four pages. Exactly one call means only the eq page
// invokes paintEqGraph, and it does so once per paint.
TEST (EditorPainting, EqGraphCallbackRunsOnTheEqPageOnly)
{
    SlivverAudioProcessor processor;
    int calls = 0;

    for (const auto page : { EditorPage::sources, EditorPage::eq, EditorPage::mixer, EditorPage::info })
    {
        auto state = minimumSizeState();
        state.page = page;
        state.paintEqGraph = [&calls] (juce::Graphics&) { ++calls; };
        render (processor, state);
    }

    EXPECT_EQ (calls, 1);
}
