/*
 * Holds the data tables behind the host parameter layout and the helpers that build parameter IDs
 * and display names from slot, band and control indices. IDs join a prefix, the 1-based index and
 * the control's suffix, while names pad the index to two digits. For example, slot 0 with control
 * 1 gives the ID "source_1_bpm" and the name "Source 01 - BPM". skewForCentre turns a wanted
 * mid-travel value into a skew factor.
 */
#include "engine/ParameterLayout.h"

#include <cmath>

namespace slivver::layout
{
// Each row gives suffix, name, isBool, min, max, step, default and label; a row's position is the
// control index used by the ID and name helpers.
const std::array<SourceControlSpec, numSourceControls> sourceControls{ {
    { "enabled", "Enabled", true, 0.0f, 1.0f, 1.0f, 1.0f, "" },
    { "bpm", "BPM", false, 0.0f, 999.0f, 0.01f, 0.0f, "BPM" },
    { "reverse", "Reverse", false, 0.0f, 100.0f, 1.0f, 0.0f, "%" },
    { "gate", "Gate", false, 0.0f, 100.0f, 1.0f, 100.0f, "%" },
    { "probability", "Probability", false, 0.0f, 100.0f, 1.0f, 100.0f, "%" },
    { "gain", "Gain", false, -24.0f, 12.0f, 0.1f, 0.0f, "dB" },
    { "pitch", "Pitch Range", false, 0.0f, 12.0f, 1.0f, 0.0f, "st" },
    { "stretch", "Stretch", false, 0.0f, 100.0f, 1.0f, 0.0f, "%" },
    { "repeat", "Repeat", false, 0.0f, 100.0f, 1.0f, 0.0f, "%" },
    { "start", "Start", false, 0.0f, 1.0f, 0.0001f, 0.0f, "" },
    { "stop", "Stop", false, 0.0f, 1.0f, 0.0001f, 1.0f, "" },
} };

// The centres work out as follows: frequencies centre on 1000 Hz (skew ≈ 0.233), widths on Q 1 (≈
// 0.364), and gains on 0 dB, which as the middle of -18..18 gives skew 1, i.e. linear.
const std::array<FloatSpec, 9> eqControlFloats{ {
    { "eq_low_frequency", "Output EQ Low Frequency", 30.0f, 19000.0f, 0.0f, 120.0f, "Hz", true, 1000.0f },
    { "eq_low_gain", "Output EQ Low Gain", -18.0f, 18.0f, 0.0f, 0.0f, "dB", true, 0.0f },
    { "eq_low_width", "Output EQ Low Width", 0.3f, 5.0f, 0.0f, 0.8f, "Q", true, 1.0f },
    { "eq_mid_frequency", "Output EQ Mid Frequency", 30.0f, 19000.0f, 0.0f, 1000.0f, "Hz", true, 1000.0f },
    { "eq_mid_gain", "Output EQ Mid Gain", -18.0f, 18.0f, 0.0f, 0.0f, "dB", true, 0.0f },
    { "eq_mid_width", "Output EQ Mid Width", 0.3f, 5.0f, 0.0f, 1.0f, "Q", true, 1.0f },
    { "eq_high_frequency", "Output EQ High Frequency", 30.0f, 19000.0f, 0.0f, 8000.0f, "Hz", true, 1000.0f },
    { "eq_high_gain", "Output EQ High Gain", -18.0f, 18.0f, 0.0f, 0.0f, "dB", true, 0.0f },
    { "eq_high_width", "Output EQ High Width", 0.3f, 5.0f, 0.0f, 0.8f, "Q", true, 1.0f },
} };

// Choice index i is the division passed to chopBeatsForDivision: 0 gives 8 beats, down to 4 giving
// half a beat.
const juce::StringArray chopSizeChoices{ "2/1", "1", "1/2", "1/4", "1/8" };
// Same order as OutputEq's Type enum (0 Bell .. 5 Notch), so a choice index can serve directly as
// a band type.
const juce::StringArray eqFilterTypeChoices{ "Bell",      "High Pass",  "Low Pass",
                                             "Low Shelf", "High Shelf", "Notch" };
const std::array<float, 5> upperBandFrequencyDefaults{ { 250.0f, 1500.0f, 3500.0f, 7000.0f, 12000.0f } };

double chopBeatsForDivision (int division) noexcept
{
    switch (division)
    {
    case 0:
        return 8.0;
    case 1:
        return 4.0;
    case 2:
        return 2.0;
    case 3:
        return 1.0;
    case 4:
        return 0.5;
    default:
        return 1.0;
    }
}

juce::String sourceParameterId (int slot, int control)
{
    return "source_" + juce::String (slot + 1) + "_" + sourceControls[(size_t) control].suffix;
}

juce::String sourceParameterName (int slot, int control)
{
    return "Source " + juce::String (slot + 1).paddedLeft ('0', 2) + " - " +
           sourceControls[(size_t) control].name;
}

// Indexed by the control number, so control must be 0..5 for both band helpers.
static const char* const eqBandSuffixes[numEqBandControls] = { "active", "type",  "frequency",
                                                               "gain",   "width", "range" };
static const char* const eqBandNames[numEqBandControls] = { "Enabled", "Filter Type", "Frequency",
                                                            "Gain",    "Q",           "Dynamic Range" };

juce::String eqBandParameterId (int band, int control)
{
    return "eq_band_" + juce::String (band + 1) + "_" + eqBandSuffixes[control];
}

juce::String eqBandParameterName (int band, int control)
{
    return "Output EQ Band " + juce::String (band + 1).paddedLeft ('0', 2) + " " + eqBandNames[control];
}

// Solves ((centre - min) / (max - min))^skew = 0.5 for skew; e.g. 30..19000 with centre 1000 gives
// ln 0.5 / ln 0.0511 ≈ 0.233. A centre at or below min returns 1, which is linear.
float skewForCentre (float minValue, float maxValue, float centre) noexcept
{
    if (!(minValue < centre))
        return 1.0f;
    return std::log (0.5f) / std::log ((centre - minValue) / (maxValue - minValue));
}

} // namespace slivver::layout
