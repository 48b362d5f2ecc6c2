#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The mixer page's live output monitor: the last two seconds of output as columns
    coloured by the source that played them. Its members are written by the editor's
    timer. */
class MixerMonitorComponent : public juce::Component
{
public:
    MixerMonitorComponent();
    ~MixerMonitorComponent() override;

    void paint (juce::Graphics&) override;

    /** Takes the newest 256 buckets (oldest first), the recent peak and the playing
        source, and repaints only the columns and values that change. */
    void showLevels (const float* newPeaks, const std::uint8_t* newCodes, float newRecentPeak,
                     int newPlayingIndex);

    float peaks[256]{};
    std::uint8_t colourCodes[256]{};
    float recentPeak = 0.0f;
    int playingIndex = -1;

private:
    /** The loudest bucket under a column and its colour code. */
    struct Column
    {
        float peak;
        int code;
    };

    /** Column starting at pixel x of n well pixels (one per three pixels). */
    Column columnAt (int x, int n) const;

    /** The well's pixel count (n of columnAt). */
    int wellPixels() const;

    float wellHeight() const;

    /** How far a column's bar reaches up and down from the well's middle line. */
    static float barHalfHeight (float peak, float wellHeight);

    juce::String sourceText() const;
    juce::String peakText() const;

    /** Draws the parts that do not change from tick to tick: panel, captions, the empty
        well with its guide lines, the baseline and the footer captions. */
    void paintBackground (juce::Graphics&) const;

    // The background at the last size and pixel scale; the monitor is repainted every
    // tick, and its large gradient panel would otherwise be filled again each time.
    juce::Image background;
    float backgroundScale = 0.0f;
};
