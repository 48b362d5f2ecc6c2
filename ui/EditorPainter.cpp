/*
 * Paints every part of the editor window that is not a child control, using an EditorPaintState
 * from the editor plus live values read straight from the processor, and computes the rectangles
 * that must be repainted when those live values change. Each paintEditor call builds a short-lived
 * WindowPainter that holds the graphics context, the column Geometry and the animation pulse, then
 * draws in a fixed order: backdrop, header, title, tempo box, page heading, page content, footer
 * and the version text. All text goes through TextPainter, so it can also be recorded into the
 * state's text log. editorLiveRegions rebuilds the same Geometry from the size alone, so its
 * rectangles must stay in step with the coordinates used by paintHeader, paintTempoBox and
 * paintMixerFooter.
 */
#include "ui/EditorPainter.h"

#include "engine/SlivverAudioProcessor.h"
#include "ui/EqBandColours.h"
#include "ui/OutputStripPainter.h"
#include "ui/Palette.h"
#include "ui/PaintHelpers.h"
#include "ui/WindowBackdrop.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace paintcolours;
using juce::Rectangle;

/** The column geometry shared with the editor's layout. */
struct Geometry
{
    explicit Geometry (const EditorPaintState& s)
        : Geometry (s.width, s.height)
    {
    }

    // Worked numbers: 760 by 620 gives cw 760, x0 (760 - 700) / 2 = 30, R 730 and ch 620. A width
    // of 1400 caps cw at 1160, so x0 = (1400 - 1100) / 2 = 150 and R = 1250, centring a 1100-pixel
    // column. A height below 602 still gives ch 602.
    Geometry (int width, int height)
        : W (width)
        , H (height)
        , cw (std::min (W, 1160))
        , x0 ((W - (cw - 60)) / 2)
        , R (x0 + cw - 60)
        , ch (std::max (H, 602))
    {
    }

    // The initialisers read earlier members (cw uses W; x0 and R use cw), so this declaration
    // order must be kept, or they would read uninitialised values.
    int W, H, cw, x0, R, ch;
};

class WindowPainter
{
public:
    // pulse maps the sine of the phase into 0..1: phase 0 gives 0.5 and phase π/2 gives 1.
    WindowPainter (juce::Graphics& gr, const EditorPaintState& st, const SlivverAudioProcessor& pr)
        : g (gr)
        , s (st)
        , processor (pr)
        , geo (st)
        , x0 ((float) geo.x0)
        , R ((float) geo.R)
        , cw ((float) geo.cw)
        , ch ((float) geo.ch)
        , pulse (0.5f + 0.5f * std::sin (st.animationPhase))
        , text (gr, st.textLog)
    {
        // The source count is read once under the lock, so the page heading and the drop-prompt
        // test use the same number for the whole paint.
        const juce::ScopedLock lock (processor.sourcesLock);
        numSources = (int) processor.sources.size();
    }

    // Later layers paint over earlier ones. The EQ graph callback runs after the heading and
    // before the footer, and the version text is drawn last.
    void paint()
    {
        // Window gradient, header, main and footer panels: size-only layers, drawn first.
        drawWindowBackdrop (g, geo.W, geo.H);
        paintHeader();
        paintTitle();
        paintTempoBox();
        paintPageHeading();

        // The drop prompt shows only on an empty sources page and disappears once any source is
        // loaded.
        if (s.page == EditorPage::sources && numSources == 0)
            paintDropPrompt();

        if (s.page == EditorPage::info)
            paintInfoCard();

        // An empty std::function is skipped, so leaving paintEqGraph unset paints no graph.
        if (s.page == EditorPage::eq && s.paintEqGraph)
            s.paintEqGraph (g);

        if (s.page == EditorPage::sources)
            paintOutputStrip (g, processor, { x0, R, ch, pulse }, text);

        paintFooter();

        text.draw ("v1.1", Rectangle<float> ((float) (geo.W / 2 - 85), (float) (geo.H - 25), 170.0f, 19.0f),
                   makeSlivverBoldFont (13.0f), Palette::textMuted, juce::Justification::centred);
    }

private:
    void panel (Rectangle<float> r, float corner, juce::Colour c)
    {
        g.setColour (c);
        g.fillRoundedRectangle (r, corner);
    }

    void outline (Rectangle<float> r, float corner, juce::Colour c)
    {
        g.setColour (c);
        g.drawRoundedRectangle (r, corner, 1.0f);
    }

    void paintHeader()
    {
        // As pulse goes from 0 to 1, the outer bar's alpha runs 0.12..0.22 and the inner bar's
        // 0.72..1.0. This rectangle must match pulseBar in editorLiveRegions.
        panel ({ x0, 40.0f, 7.0f, 82.0f }, 3.5f, withAlphaFraction (Palette::accent, 0.12f + 0.1f * pulse));
        panel ({ x0 + 1.0f, 43.0f, 3.0f, 76.0f }, 1.5f,
               withAlphaFraction (Palette::accent, 0.72f + 0.28f * pulse));

        if (s.logoImage.isValid())
        {
            const float iw = (float) s.logoImage.getWidth();
            const float ih = (float) s.logoImage.getHeight();
            // The image is fitted into a 56 by 66 box, keeping its aspect ratio. A 300 by 358
            // image gets scale min(0.1867, 0.1844) = 0.1844, so it fills the height and is about
            // 55.3 wide, centred with a 0.35 px x offset.
            const float scale = std::min (56.0f / iw, 66.0f / ih);
            const float dx = x0 + 35.0f + (56.0f - iw * scale) / 2.0f;
            const float dy = 45.0f + (66.0f - ih * scale) / 2.0f;
            g.setOpacity (1.0f);
            g.drawImageTransformed (s.logoImage, juce::AffineTransform::scale (scale).translated (dx, dy));
        }

        text.draw ("QUILLON  /  TORVEK", { x0 + 126.0f, 39.0f, cw - 380.0f, 23.0f },
                   makeSlivverBoldFont (15.0f), Palette::accent, juce::Justification::centredLeft);
    }

    void paintTitle()
    {
        const juce::String title ("SLIVVER");

        // With no typeface, the title is drawn as fitted text, and the layout box (not the ink) is
        // what gets recorded.
        if (s.titleTypeface == nullptr)
        {
            const Rectangle<int> area (juce::roundToInt (x0 + 123.0f), 55, juce::roundToInt (cw - 380.0f),
                                       62);
            g.setColour (Palette::textBright);
            g.setFont (makeSlivverBoldFont (43.0f));
            g.drawFittedText (title, area, juce::Justification::centredLeft, 1);
            text.record (title, area.toFloat(), Palette::textBright);
            return;
        }

        juce::GlyphArrangement glyphs;
        // The glyphs are laid out at height 100 only to get an outline path, which is rescaled
        // below.
        glyphs.addLineOfText (juce::Font (s.titleTypeface).withHeight (100.0f), title, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);

        const auto bounds = path.getBounds();

        // Empty bounds draw and record nothing, and the height division below is never reached.
        if (bounds.isEmpty())
            return;

        const float maxWidth = cw - 380.0f;
        // The scale makes the ink 43 px tall, unless that would be wider than cw - 380. With 70 by
        // 400 bounds and cw 760, scale 0.614 gives a width of 245.7, which is under 380, so the
        // scale is kept.
        float scale = 43.0f / bounds.getHeight();

        if (bounds.getWidth() * scale > maxWidth)
            scale = maxWidth / bounds.getWidth();

        const float scaledHeight = bounds.getHeight() * scale;
        // The path is moved to the origin, scaled, then placed with its left edge at x0 + 123 and
        // vertically centred on y 89.5.
        path.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                 .scaled (scale)
                                 .translated (x0 + 123.0f, 89.5f - scaledHeight / 2.0f));
        g.setColour (Palette::textBright);
        g.fillPath (path);
        // The recorded area is the transformed ink bounds.
        text.record (title, path.getBounds(), Palette::textBright);
    }

    void paintTempoBox()
    {
        // The box hangs off the right edge R, and its rectangle must match tempoBox in
        // editorLiveRegions.
        const float px = R - 171.0f;
        const Rectangle<float> box (px, 39.0f, 144.0f, 82.0f);
        panel (box, 8.0f, Palette::knobBody);
        outline (box, 8.0f, tempoBoxOutline);

        // A relaxed atomic read of the tempo, shown with two decimals.
        const auto bpm = processor.hostBpm.load (std::memory_order_relaxed);
        text.draw ("HOST TEMPO", { truncated (px + 8.0f), 45.0f, 128.0f, 18.0f }, makeSlivverBoldFont (11.0f),
                   Palette::textMuted, juce::Justification::centred);
        text.draw (juce::String (bpm, 2), { truncated (px + 5.0f), 63.0f, 134.0f, 35.0f },
                   makeSlivverBoldFont (26.0f), Palette::textBright, juce::Justification::centred);
        text.draw ("BPM", { truncated (px + 6.0f), 100.0f, 132.0f, 15.0f }, makeSlivverBoldFont (10.0f),
                   Palette::accent, juce::Justification::centred);
    }

    void paintPageHeading()
    {
        // Any page other than info, eq and mixer is headed as the sources page.
        const char* pageName = s.page == EditorPage::info    ? "INFO"
                               : s.page == EditorPage::eq    ? "OUTPUT EQ"
                               : s.page == EditorPage::mixer ? "MIXER"
                                                             : "SOURCES";
        text.draw (pageName, { x0 + 21.0f, 164.0f, 240.0f, 22.0f }, makeSlivverBoldFont (13.0f),
                   Palette::textBright, juce::Justification::centredLeft);

        juce::String count;

        // Only the sources and mixer pages show a count. On other pages count stays empty and no
        // text is drawn.
        if (s.page == EditorPage::sources)
            count = juce::String (numSources) + " LOADED";
        else if (s.page == EditorPage::mixer)
            count = juce::String (numSources) + " CHANNELS";

        if (count.isNotEmpty())
            text.draw (count, { x0 + cw - 178.0f, 166.0f, 96.0f, 19.0f }, makeSlivverBoldFont (11.0f),
                       Palette::textMuted, juce::Justification::centredRight);
    }

    void paintDropPrompt()
    {
        const auto v = s.sourceViewportBounds.toFloat();
        // The zone is inset 9 px on each side. Width and height clamp at 0, so a viewport under 18
        // px gives an empty zone rather than a negative size.
        const Rectangle<float> zone (v.getX() + 9.0f, v.getY() + 9.0f, std::max (0.0f, v.getWidth() - 18.0f),
                                     std::max (0.0f, v.getHeight() - 18.0f));
        outline (zone, 8.0f, dropZoneOutline);

        const auto centre = zone.getCentre();
        static constexpr float barHeights[] = { 11, 21, 33, 47, 31, 19, 40, 26, 13 };
        const auto barColour = Palette::accent.withAlpha ((juce::uint8) 0xbf);

        // Nine 3-px bars at a 9-px pitch, running from 37 px left of centre to 38 px right of it.
        // Each bar is vertically centred 27 px above the zone centre.
        for (int k = 0; k < 9; ++k)
            panel ({ centre.x - 37.0f + 9.0f * (float) k, centre.y - 27.0f - barHeights[k] / 2.0f, 3.0f,
                     barHeights[k] },
                   1.5f, barColour);

        const float zx = zone.getX();
        const float zw = zone.getWidth();
        text.draw ("DROP AUDIO FILES HERE",
                   { truncated (zx + 12.0f), truncated (centre.y + 9.0f), truncated (zw - 24.0f), 25.0f },
                   makeSlivverBoldFont (16.0f), Palette::textBright, juce::Justification::centred);
        text.draw ("or add a source below",
                   { truncated (zx + 12.0f), truncated (centre.y + 36.0f), truncated (zw - 24.0f), 19.0f },
                   makeSlivverFont (12.0f), Palette::textMuted, juce::Justification::centred);
    }

    void paintInfoCard()
    {
        // At the default ch of 620, the card is 234 px tall from y 210; its height shrinks as the
        // window gets shorter, down to ch 602.
        const Rectangle<float> card (x0 + 18.0f, 210.0f, cw - 96.0f, ch - 386.0f);
        const float kx = card.getX(), ky = card.getY(), kw = card.getWidth(), kh = card.getHeight();
        panel (card, 9.0f, cardFill);
        outline (card, 9.0f, cardOutline);

        const auto mark = Palette::accent.withAlpha ((juce::uint8) 0xbf);
        panel ({ kx + 18.0f, ky + 17.0f, 3.0f, 16.0f }, 1.5f, mark);
        text.draw ("ARTIST / LABEL",
                   { truncated (kx + 30.0f), truncated (ky + 15.0f), truncated (kw - 60.0f), 20.0f },
                   makeSlivverBoldFont (11.0f), mark, juce::Justification::centredLeft);

        // A null vectorLogo leaves the card with only its caption texts.
        if (s.vectorLogo != nullptr)
            s.vectorLogo->drawWithin (g, { kx + 32.0f, ky + 36.0f, kw - 64.0f, kh - 80.0f },
                                      juce::RectanglePlacement::centred, 1.0f);

        text.draw ("TORVEK  /  HALVANE RECORDS",
                   { truncated (kx + 20.0f), truncated (ky + kh - 35.0f), truncated (kw - 40.0f), 19.0f },
                   makeSlivverBoldFont (11.0f), Palette::textMuted, juce::Justification::centred);
    }

    void footerCard (Rectangle<float> r, juce::Colour fill, juce::Colour edge)
    {
        panel (r, 7.0f, fill);
        outline (r, 7.0f, edge);
    }

    void paintFooter()
    {
        // The footer starts 145 px above the window bottom and its cards 10 px lower, at H - 135,
        // which is the y editorLiveRegions uses for the mixer cards.
        const float fy = (float) geo.H - 145.0f;
        switch (s.page)
        {
        case EditorPage::info:
            paintInfoFooter (fy);
            break;
        case EditorPage::mixer:
            paintMixerFooter (fy);
            break;
        case EditorPage::eq:
            paintEqFooter (fy);
            break;
        case EditorPage::sources:
            paintSourcesFooter (fy);
            break;
        }
    }

    /** A row of equal footer cards, each with an accent tick and a caption. */
    void captionedFooterCards (float fy, const char* const* captions, int count, float cardWidth,
                               float captionOffset, float captionHeight)
    {
        for (int k = 0; k < count; ++k)
        {
            // Cards sit at a 6-px gap from x0 + 12. For three cards of (cw - 96) / 3, or two of
            // (cw - 90) / 2, the row spans cw - 84 in total.
            const float x = x0 + 12.0f + (float) k * (cardWidth + 6.0f);
            const float y = fy + 10.0f;
            footerCard ({ x, y, cardWidth, 100.0f }, Palette::knobBody.withAlpha ((juce::uint8) 0xb2),
                        footerCardOutline);
            panel ({ x + 12.0f, y + 12.0f, 3.0f, 10.0f }, 1.5f,
                   Palette::accent.withAlpha ((juce::uint8) 0xd9));
            text.draw (captions[k],
                       { truncated (x + 24.0f), truncated (y + captionOffset), truncated (cardWidth - 36.0f),
                         22.0f },
                       makeSlivverBoldFont (captionHeight), Palette::textMuted,
                       juce::Justification::centredLeft);
        }
    }

    void paintInfoFooter (float fy)
    {
        static const char* const captions[] = { "CONTACT / EMAIL", "OFFICIAL WEBSITE" };
        captionedFooterCards (fy, captions, 2, (cw - 90.0f) / 2.0f, 7.0f, 11.0f);
    }

    void paintMixerFooter (float fy)
    {
        const float t = (cw - 96.0f) / 3.0f;
        static const char* captions[] = { "MASTER", "ACTIVE SOURCE", "OUTPUT PEAK" };

        const auto* volume = processor.masterVolumeParameter;
        // Without a master volume parameter, the card shows 0.0 dB.
        const float volumeDb = volume != nullptr ? volume->get() : 0.0f;
        const int playing = processor.playingSourceIndex.load (std::memory_order_relaxed);
        const bool held = processor.notesHeld.load (std::memory_order_relaxed);

        // The active source is shown 1-based and padded to two digits (index 2 shows SOURCE 03),
        // and only while notes are held and the index is not negative. The linear peak is
        // converted to dB with a floor of -100, so 0.5 shows -6.0 dB; peaks at or below 0.0001
        // show -- dB.
        const juce::String values[] = {
            juce::String (volumeDb, 1) + " dB",
            held && playing >= 0 ? "SOURCE " + juce::String (playing + 1).paddedLeft ('0', 2)
                                 : juce::String ("IDLE"),
            s.outputPeak > 0.0001f
                ? juce::String (std::max (20.0f * std::log10 (s.outputPeak), -100.0f), 1) + " dB"
                : juce::String ("-- dB"),
        };

        // These three cards must keep the same x, y and width as mixerFooterCards in
        // editorLiveRegions, or a live repaint would miss pixels.
        for (int k = 0; k < 3; ++k)
        {
            const float x = x0 + 12.0f + (float) k * (t + 6.0f);
            const float y = fy + 10.0f;
            footerCard ({ x, y, t, 100.0f }, meterCardFill, meterCardOutline);
            panel ({ x + 12.0f, y + 12.0f, 3.0f, 11.0f }, 1.5f,
                   Palette::accent.withAlpha ((juce::uint8) 0xe6));
            text.draw (captions[k],
                       { truncated (x + 24.0f), truncated (y + 8.0f), truncated (t - 34.0f), 20.0f },
                       makeSlivverBoldFont (11.0f), Palette::textMuted, juce::Justification::centredLeft);
            text.draw (values[k],
                       { truncated (x + 14.0f), truncated (y + 41.0f), truncated (t - 28.0f), 34.0f },
                       makeSlivverBoldFont (20.0f), Palette::textBright, juce::Justification::centred);
            g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x40));
            g.drawLine (x + 13.0f, y + 85.0f, x + t - 13.0f, y + 85.0f, 1.0f);
        }
    }

    void paintEqFooter (float fy)
    {
        // Clamping keeps any selected band inside the eight-entry colour table.
        const int band = juce::jlimit (0, 7, s.selectedEqBand);
        const auto bandColour = eqBandColours[band];
        panel ({ x0 + 12.0f, fy + 12.0f, 3.0f, 12.0f }, 1.5f, bandColour);
        text.draw ("BAND " + juce::String (band + 1).paddedLeft ('0', 2) + "  /  OUTPUT EQ",
                   { truncated (x0 + 24.0f), truncated (fy + 9.0f), 230.0f, 17.0f },
                   makeSlivverBoldFont (11.0f), bandColour, juce::Justification::centredLeft);

        // Five caption columns, each (cw - 94) / 5 wide, with 7 px cut from each column's text
        // width.
        const float f = (cw - 94.0f) / 5.0f;
        static const char* captions[] = { "FILTER", "FREQ", "GAIN", "Q", "DYN RANGE" };

        for (int k = 0; k < 5; ++k)
            text.draw (captions[k],
                       { truncated (x0 + 17.0f + (float) k * f), truncated (fy + 40.0f), truncated (f - 7.0f),
                         12.0f },
                       makeSlivverBoldFont (11.0f), Palette::textMuted, juce::Justification::centredLeft);

        text.draw ("DRAG UP TO ADD  /  DOWN TO REDUCE  /  RANGE -12 / 0 / +12 dB",
                   { truncated (x0 + 17.0f), truncated (fy + 92.0f), truncated (cw - 94.0f), 15.0f },
                   makeSlivverBoldFont (11.0f), Palette::textMuted.withAlpha ((juce::uint8) 0xb2),
                   juce::Justification::centredLeft);
    }

    void paintSourcesFooter (float fy)
    {
        static const char* const captions[] = { "CHOP SIZE", "HOST SYNC", "SEED" };
        captionedFooterCards (fy, captions, 3, (cw - 96.0f) / 3.0f, 6.0f, 11.5f);
    }

    // The references are to objects owned by the caller, which must outlive the painter.
    // paintEditor keeps that true by using the painter only within a single statement.
    juce::Graphics& g;
    const EditorPaintState& s;
    const SlivverAudioProcessor& processor;
    const Geometry geo;
    const float x0, R, cw, ch, pulse;
    TextPainter text;
    int numSources = 0;
};
} // namespace

void paintEditor (juce::Graphics& g, const EditorPaintState& state, const SlivverAudioProcessor& processor)
{
    // The temporary painter lives only until the end of this statement.
    WindowPainter (g, state, processor).paint();
}

EditorLiveRegions editorLiveRegions (int width, int height)
{
    const Geometry geo (width, height);
    const auto x0 = (float) geo.x0;
    // Rounds out to whole pixels and then grows 1 px on every side to cover antialiased edges, so
    // {30, 40, 7, 82} becomes {29, 39, 9, 84}.
    const auto container = [] (Rectangle<float> r) { return r.getSmallestIntegerContainer().expanded (1); };
    // Passes a pulse of 0, since the region is computed from the window size alone.
    const OutputStripGeometry strip{ x0, (float) geo.R, (float) geo.ch, 0.0f };
    const float cardWidth = (float) (geo.cw - 96) / 3.0f;

    EditorLiveRegions regions;
    regions.pulseBar = container ({ x0, 40.0f, 7.0f, 82.0f });
    regions.tempoBox = container ({ (float) geo.R - 171.0f, 39.0f, 144.0f, 82.0f });
    regions.outputStrip = outputStripLiveArea (strip);

    for (int k = 0; k < 3; ++k)
        regions.mixerFooterCards[(size_t) k] = container (
            { x0 + 12.0f + (float) k * (cardWidth + 6.0f), (float) geo.H - 135.0f, cardWidth, 100.0f });
    return regions;
}
