#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace slivver
{
/** The host-visible parameter layout, kept as data.

    Indices are the host's parameter indices: the position in which the
    processor adds the parameters. Saved projects and host automation refer to
    the IDs, so neither the order nor the IDs may ever change.
*/
namespace layout
{
constexpr int numSourceSlots = 32;
constexpr int numSourceControls = 11;
constexpr int numSourceParameters = numSourceSlots * numSourceControls; // 352

constexpr int chopSizeIndex = 352;
constexpr int seedIndex = 353;
constexpr int playRandomPartsIndex = 354;
constexpr int masterControlIndex = 355;
constexpr int eqEnabledIndex = 356;
constexpr int firstEqControlIndex = 357; // low/mid/high frequency, gain, width: 357..365
constexpr int firstEqBandIndex = 366;
constexpr int masterVolumeIndex = 405;
constexpr int declickIndex = 406;
constexpr int totalParameters = 407;

constexpr int numEqBands = 8;
constexpr int numEqBandControls = 6;
constexpr int numEqParameterEntries = 10 + numEqBands * numEqBandControls; // 58

constexpr int numChopSizes = 5;
constexpr int defaultChopDivision = 3;
constexpr juce::int64 defaultSeed = 1337;
constexpr int minSeed = 1;
constexpr int maxSeed = 1000000000;

/** One per-source control: the row of the per-source table. */
struct SourceControlSpec
{
    const char* suffix;
    const char* name;
    bool isBool;
    float minValue, maxValue, step, defaultValue;
    const char* label;
};

extern const std::array<SourceControlSpec, numSourceControls> sourceControls;

/** A float parameter of the global or EQ sections. `centre` > min asks for a skew
    that puts that value at mid-travel; 0 (with min >= 0) or a centre not above min
    means linear. */
struct FloatSpec
{
    const char* id;
    const char* name;
    float minValue, maxValue, step, defaultValue;
    const char* label;
    bool skewed;
    float centre;
};

/** The nine low/mid/high EQ floats, indices 357..365 in this order. */
extern const std::array<FloatSpec, 9> eqControlFloats;

extern const juce::StringArray chopSizeChoices;
extern const juce::StringArray eqFilterTypeChoices;

/** Defaults of the band frequencies for bands 4..8 (bands 1..3 use the low/mid/high floats). */
extern const std::array<float, 5> upperBandFrequencyDefaults;

/** Chop length in beats for a chop division; any value outside 0..4 means one beat. */
double chopBeatsForDivision (int division) noexcept;

juce::String sourceParameterId (int slot, int control);
juce::String sourceParameterName (int slot, int control);
juce::String eqBandParameterId (int band, int control);   // band 0..7
juce::String eqBandParameterName (int band, int control); // band 0..7

/** Skew putting `centre` at mid-travel, computed in single precision. */
float skewForCentre (float minValue, float maxValue, float centre) noexcept;

} // namespace layout
} // namespace slivver
