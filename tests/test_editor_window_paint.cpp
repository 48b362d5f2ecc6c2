/*
 * Checks the editor's paint against the standalone painter by rendering both and comparing pixels
 * in areas that no child control covers. paintLike copies the editor's size, page, viewport
 * bounds, animation phase, logo, selected band and output peak into an EditorPaintState and calls
 * paintEditor on a blank image. differingPixels counts the colour mismatches between that image
 * and the editor's snapshot. Each test builds its own processor and editor, sometimes with fake
 * sources, and checks named regions at the minimum or the largest size.
 */
#include <gtest/gtest.h>

#include "editor/SlivverAudioProcessorEditor.h"
#include "engine/SlivverAudioProcessor.h"
#include "ui/EditorPainter.h"
#include "ui/Palette.h"

// The real editor's paint, seen through createComponentSnapshot, must show the painter's
// layers wherever no child control covers them.

namespace
{
EditorPage pageOf (const SlivverAudioProcessorEditor& editor)
{
    // Flags are tested in the order info, EQ, mixer, so if more than one is set the earlier one
    // wins; none set means the sources page.
    return editor.showInfoPage    ? EditorPage::info
           : editor.showEqPage    ? EditorPage::eq
           : editor.showMixerPage ? EditorPage::mixer
                                  : EditorPage::sources;
}

/** The painter alone, fed with the editor's own state. */
juce::Image paintLike (const SlivverAudioProcessorEditor& editor, const SlivverAudioProcessor& processor)
{
    EditorPaintState state;
    state.width = editor.getWidth();
    state.height = editor.getHeight();
    state.page = pageOf (editor);
    state.sourceViewportBounds = editor.sourceViewport.getBounds();
    state.animationPhase = editor.animationPhase;
    state.logoImage = editor.logoImage;
    state.vectorLogo = editor.vectorLogo.get();
    state.selectedEqBand = editor.selectedEqBand;
    state.outputPeak = editor.outputPeak;

    // A cleared ARGB image the editor's size, so pixel coordinates match a snapshot taken at scale
    // 1.
    juce::Image image (juce::Image::ARGB, state.width, state.height, true);
    juce::Graphics g (image);
    paintEditor (g, state, processor);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    // The area is half-open: rows at getBottom and columns at getRight are excluded.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            // Only RGB is compared, and each channel may differ by 1 to absorb rounding between
            // the two render paths; alpha is ignored.
            if (std::abs (p.getRed() - q.getRed()) > 1 || std::abs (p.getGreen() - q.getGreen()) > 1 ||
                std::abs (p.getBlue() - q.getBlue()) > 1)
                ++count;
        }

    return count;
}

void addSources (SlivverAudioProcessor& processor, int count)
{
    const juce::ScopedLock lock (processor.sourcesLock);

    for (int i = 0; i < count; ++i)
    {
        SlivverAudioProcessor::SourceData source;
        // The paths point at no real file and the waveform is a flat 64-point preview at 0.5, so
        // painting has data without any file loading.
        source.path = "/nonexistent/source" + juce::String (i) + ".wav";
        source.bpm = 120.0;
        source.colourIndex = i;
        source.parameterSlot = i;
        source.waveform.assign (64, 0.5f);
        processor.sources.push_back (source);
        // A default entry keeps loadedSources the same length as sources.
        processor.loadedSources.emplace_back();
    }
}

struct Region
{
    // Printed with a failed expectation to tell which area differed.
    const char* name;
    juce::Rectangle<int> area;
};
} // namespace

TEST (EditorWindowPaint, SourcesPageAtMinimumSize)
{
    SlivverAudioProcessor processor;
    SlivverAudioProcessorEditor editor (processor);
    ASSERT_EQ (editor.getWidth(), 760);
    ASSERT_EQ (editor.getHeight(), 620);

    // Passing true and a scale of 1 gives a snapshot that is pixel-aligned with paintLike's image.
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto painted = paintLike (editor, processor);

    // Areas free of child controls at this size (x0 = 30, R = 730).
    const Region regions[] = {
        { "header with logo, title and tempo box", { 0, 0, 760, 145 } },
        { "page name", { 31, 153, 105, 43 } },
        { "page count", { 606, 153, 120, 43 } },
        { "drop prompt", { 52, 214, 640, 174 } },
        { "output strip", { 232, 404, 296, 50 } },
        { "footer card tops", { 30, 475, 700, 44 } },
        { "version", { 285, 596, 190, 20 } },
    };

    for (const auto& r : regions)
        EXPECT_EQ (differingPixels (snapshot, painted, r.area), 0) << r.name;

    // And the painter really drew something there: the drop icon and the tempo box.
    EXPECT_TRUE (snapshot.getPixelAt (565, 110) == Palette::knobBody);
    EXPECT_GT (snapshot.getPixelAt (371, 274).getBlue(), 100);
    EXPECT_TRUE (editor.logoImage.isValid());
}

TEST (EditorWindowPaint, LoadedSourcesShowInTheCount)
{
    SlivverAudioProcessor processor;
    addSources (processor, 3);
    SlivverAudioProcessorEditor editor (processor);

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto painted = paintLike (editor, processor);
    EXPECT_EQ (differingPixels (snapshot, painted, { 606, 153, 120, 43 }), 0);

    // The count differs from the empty editor's "0 LOADED".
    SlivverAudioProcessor emptyProcessor;
    SlivverAudioProcessorEditor emptyEditor (emptyProcessor);
    const auto empty = emptyEditor.createComponentSnapshot (emptyEditor.getLocalBounds(), true, 1.0f);
    // An area inside the count region; any differing pixel shows that the three loaded sources
    // changed what is drawn there.
    EXPECT_GT (differingPixels (snapshot, empty, { 612, 166, 96, 19 }), 0);
}

TEST (EditorWindowPaint, InfoPageAndLargestSize)
{
    SlivverAudioProcessor processor;
    SlivverAudioProcessorEditor editor (processor);
    // 1500 × 1250 is the size this test treats as the largest.
    editor.setSize (1500, 1250);
    // Setting the toggle without notification and then calling onClick directly runs the page
    // switch synchronously, with no message loop needed.
    editor.infoPageButton.setToggleState (true, juce::dontSendNotification);
    ASSERT_TRUE (editor.infoPageButton.onClick != nullptr);
    editor.infoPageButton.onClick();
    ASSERT_TRUE (editor.showInfoPage);

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto painted = paintLike (editor, processor);

    // cw = 1160, x0 = 200, ch = 1250: the info card is (218, 210, 1064, 864).
    const Region regions[] = {
        { "header", { 0, 0, 1500, 145 } },
        { "info card", { 218, 210, 1064, 864 } },
        { "footer card captions", { 200, 1105, 1100, 40 } },
        { "version", { 660, 1226, 180, 20 } },
    };

    for (const auto& r : regions)
        EXPECT_EQ (differingPixels (snapshot, painted, r.area), 0) << r.name;
}
