#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The saved set-up's document format: names, versions and the guarded readers
    used by the processor's save and restore. Pure functions, no processor access. */
namespace slivver::state
{
constexpr int currentVersion = 10;

/** Documents up to this version stored the chop size as "index - 2". */
constexpr int lastVersionWithCentredChop = 2;

constexpr juce::int64 minSeed = 1;
constexpr juce::int64 maxSeed = 999999999;

/** Our documents are two levels deep; anything far deeper is not ours and could
    exhaust the stack of the recursive XML parser. */
constexpr int maxElementDepth = 64;

namespace names
{
constexpr const char* root = "SlivverState";
constexpr const char* source = "Source";

constexpr const char* version = "version";
constexpr const char* chopDivision = "chopDivision";
constexpr const char* playRandomParts = "playRandomParts";
constexpr const char* masterControl = "masterControl";
constexpr const char* masterVolume = "masterVolume";
constexpr const char* declickEnabled = "declickEnabled";
constexpr const char* seed = "seed";
constexpr const char* syncTargetBpm = "syncTargetBpm";

constexpr const char* path = "path";
constexpr const char* bpm = "bpm";
constexpr const char* enabled = "enabled";
constexpr const char* colourIndex = "colourIndex";
constexpr const char* parameterSlot = "parameterSlot";
constexpr const char* reverse = "reverse";
constexpr const char* gate = "gate";
constexpr const char* probability = "probability";
constexpr const char* gainDb = "gainDb";
constexpr const char* pitchRange = "pitchRange";
constexpr const char* stretch = "stretch";
constexpr const char* repeat = "repeat";
constexpr const char* start = "start";
constexpr const char* stop = "stop";
} // namespace names

/** Attribute name of entry `entry` (0..57) of the EQ parameter table:
    "eq0".."eq9", then "eqBand<b>_<k>" for entry 10 + b * 6 + k. */
juce::String eqAttributeName (int entry);

/** A double attribute value: the framework's own text where that reads back as the
    same number, otherwise the shortest text that does (the framework keeps only 15
    to 17 significant digits, which loses the last bit of some values). */
juce::var doubleAttribute (double value);

/** Reads a leading decimal integer the way atoll does (leading blanks, an optional
    sign, digits; anything else ends the number, no digits gives 0), but saturates at
    the int64 limits instead of overflowing on long digit strings. */
juce::int64 parseLeadingInteger (juce::StringRef text) noexcept;

/** Reads a decimal number as the framework's text-to-double conversion does (text
    that is not a number gives 0), except that an exponent with more digits than any
    double needs gives an infinity or zero at once: the framework's reader would
    overflow its integer exponent on such text and return an arbitrary value. */
double parseDouble (const juce::String& text);

/** The saved seed text as the engine's seed: not a number gives 0, then limited
    to minSeed..maxSeed. */
juce::int64 seedFromText (juce::StringRef text) noexcept;

/** Chop size choice index 0..4 for a stored "chopDivision" of a document version. */
int chopIndexFor (juce::int64 version, juce::int64 storedValue) noexcept;

/** Region rules of a restored source: start in 0..0.9999, stop at least start +
    0.0001 and at most 1. */
double limitRegionStart (double start) noexcept;
double limitRegionStop (double stop, double limitedStart) noexcept;

/** Colour numbers only matter modulo 8; huge saved numbers would overflow the
    processor's colour counter, so they are folded back while keeping the colour. */
int safeColourIndex (juce::int64 storedValue) noexcept;
constexpr int maxColourIndex = 1 << 20;

/** Deepest element nesting in an XML text, stopping early once `limit` is passed.
    A cheap scan over the markup; comments, CDATA and quoted attribute values are
    skipped. */
int elementDepth (const char* text, size_t numBytes, int limit) noexcept;

/** Unwraps the framework's XML state block (magic, length, text, zero byte) and
    parses it; nullptr for anything short, foreign, empty, too deeply nested or
    not well-formed. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

/** The XML text inside a state block, or an empty string when the block is not one. */
juce::String xmlTextFromStateBlock (const juce::MemoryBlock& block);

/** Wraps an XML text into a state block, as the plug-in's host stores it. */
juce::MemoryBlock stateBlockFromXmlText (const juce::String& xmlText);

} // namespace slivver::state
