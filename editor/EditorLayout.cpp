/*
 * Lays out the editor around one horizontally centred content column and shows only the current
 * page's controls. resized takes the column from columnGeometry and places controls at fixed
 * offsets from its left edge x0, its right edge R and its clamped height ch. It then restacks the
 * source rows and the mixer strips, whose sizes follow from the viewports it has just set. The
 * sources page is what shows when none of the EQ, mixer or info flags is set.
 */
#include "editor/SlivverAudioProcessorEditor.h"

namespace
{
constexpr int expandedRowHeight = 298;
constexpr int collapsedRowHeight = 100;
constexpr int rowGap = 12;
constexpr int stripPitch = 134;
constexpr int stripWidth = 126;
constexpr int minimumMonitorSpan = 238;
} // namespace

SlivverAudioProcessorEditor::ColumnGeometry SlivverAudioProcessorEditor::columnGeometry (int width,
                                                                                         int height) noexcept
{
    // Wider windows only grow the margins: the content column stops at 1100 pixels.
    const int cw = juce::jmin (width, 1160);
    // With a 1400-pixel window, cw is 1160, x0 is (1400 - 1100) / 2 = 150 and R is 1250. Heights
    // below 602 are laid out as 602.
    const int x0 = (width - (cw - 60)) / 2;
    return { cw, x0, x0 + cw - 60, juce::jmax (height, 602) };
}

void SlivverAudioProcessorEditor::updatePageVisibility()
{
    const bool sourcesPage = !(showEqPage || showMixerPage || showInfoPage);

    for (auto* c : std::initializer_list<juce::Component*>{ &sourceViewport, &addSourceButton, &exportButton,
                                                            &chopSizeBox, &syncButton, &statusLabel,
                                                            &seedEditor, &randomSeedButton })
        c->setVisible (sourcesPage);

    mixerViewport.setVisible (showMixerPage);

    if (masterStrip != nullptr)
        masterStrip->setVisible (showMixerPage);

    declickButton.setVisible (!showEqPage);
    infoPageButton.setVisible (!showEqPage);
    emailLinkButton.setVisible (showInfoPage);
    websiteLinkButton.setVisible (showInfoPage);
    eqEnabledButton.setVisible (showEqPage);
    addEqBandButton.setVisible (showEqPage);
    removeEqBandButton.setVisible (showEqPage);
    eqTypeBox.setVisible (showEqPage);

    for (auto& slider : eqBandSliders)
        slider.setVisible (showEqPage);
}

void SlivverAudioProcessorEditor::stackSourceRows()
{
    // Rows are 14 pixels narrower than the viewport and never narrower than 1.
    const int rowWidth = juce::jmax (sourceViewport.getWidth(), 15) - 14;
    int y = 4;

    for (auto& row : sourceRows)
    {
        if (row == nullptr)
            continue;

        // With two rows and the first expanded, the first starts at 4 and the second at 4 + 298 +
        // 12 = 314. y ends at 426, which becomes the content height unless the viewport is taller.
        const int height = row->isExpanded() ? expandedRowHeight : collapsedRowHeight;
        row->setBounds (0, y, rowWidth, height);
        y += height + rowGap;
    }

    // Only the size changes, so the scroll position survives.
    sourceListContent.setSize (rowWidth, juce::jmax (y, sourceViewport.getHeight()));
}

void SlivverAudioProcessorEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const auto [cw, x0, R, ch] = columnGeometry (W, H);

    sourceViewport.setBounds (x0 + 10, 202, cw - 80, ch - 422);
    stackSourceRows();

    masterControlButton.setBounds (x0 + 112, 161, 92, 27);
    eqPageButton.setBounds (x0 + 212, 161, 74, 27);
    mixerPageButton.setBounds (x0 + 294, 161, 86, 27);
    declickButton.setBounds (x0 + 388, 161, 106, 27);
    infoPageButton.setBounds (x0 + 502, 161, 70, 27);
    addEqBandButton.setBounds (R - 312, 161, 80, 27);
    removeEqBandButton.setBounds (R - 224, 161, 82, 27);
    eqEnabledButton.setBounds (R - 134, 161, 110, 27);

    if (masterStrip != nullptr)
        masterStrip->setBounds (x0 + 13, 206, 136, ch - 381);

    mixerViewport.setBounds (x0 + 155, 206, cw - 228, ch - 375);
    layoutMixerStrips();

    addSourceButton.setBounds (x0 + 12, ch - 206, 180, 36);
    exportButton.setBounds (R - 192, ch - 206, 180, 36);

    const int half = (cw - 90) / 2;
    emailLinkButton.setBounds (x0 + 28, H - 99, half - 32, 39);
    websiteLinkButton.setBounds (x0 + half + 34, H - 99, half - 32, 39);

    // The sources page's bottom row: three equal thirds.
    const int t = (cw - 96) / 3;
    chopSizeBox.setBounds (x0 + 30, H - 99, juce::jmin (t - 36, 155), 36);
    syncButton.setBounds (x0 + t + 36, H - 99, t - 36, 36);
    seedEditor.setBounds (x0 + 2 * t + 42, H - 99, t - 94, 36);
    randomSeedButton.setBounds (x0 + 3 * t - 44, H - 99, 50, 36);
    statusLabel.setBounds (x0 + t + 26, H - 60, t - 16, 16);

    // The EQ page's bottom row: five equal fifths.
    const int f = (cw - 94) / 5;
    eqTypeBox.setBounds (x0 + 17, H - 90, f - 8, 29);

    // Each slider's left edge comes from k * (cw - 94) / 5 rather than k * f, so the division's
    // remainder is spread across the row instead of piling up before the right edge.
    for (int k = 1; k <= 4; ++k)
        eqBandSliders[(size_t) k - 1].setBounds (x0 + 17 + (k * (cw - 94)) / 5, H - 90, f - 7, 29);
}

void SlivverAudioProcessorEditor::layoutMixerStrips()
{
    const int vw = mixerViewport.getWidth();
    const int vh = mixerViewport.getHeight();
    const int n = (int) mixerStrips.size();
    const int stripHeight = juce::jmax (vh, 143) - 13;
    // Strips sit 134 pixels apart, leaving 8-pixel gaps, and the monitor takes the rest of the
    // width but at least 238. With a 900-pixel viewport and 3 strips it spans 490 and the content
    // fits. With 6 strips it shrinks to 238 and the 1050-pixel content scrolls.
    const int monitorSpan = juce::jmax (vw - (stripPitch * n + 8), minimumMonitorSpan);

    mixerContent.setSize (juce::jmax (stripPitch * n + monitorSpan + 8, vw), vh);

    for (int i = 0; i < n; ++i)
        if (auto& strip = mixerStrips[(size_t) i])
            strip->setBounds (8 + stripPitch * i, 2, stripWidth, stripHeight);

    if (mixerMonitor != nullptr)
        mixerMonitor->setBounds (stripPitch * n + 8, 2, monitorSpan - 8, stripHeight);
}
