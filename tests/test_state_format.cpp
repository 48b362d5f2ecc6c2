/*
 * Checks the pure helpers in the state namespace that turn saved text back into values and wrap
 * the XML in a block. The helpers covered are seed and integer parsing with saturation, chop index
 * mapping by document version, region and colour limits, EQ attribute names, exact double round
 * trips, element depth scanning, and the block header. Each test feeds fixed inputs and compares
 * exact results, so the case tables record which edge cases each helper must keep.
 */
#include <gtest/gtest.h>

#include "state/StateFormat.h"

#include <limits>

namespace state = slivver::state;

// Unreadable text and values below 1 give 1, and anything above 999999999 gives 999999999. Leading
// spaces and a plus sign are accepted, and reading stops at the first non-digit. For example,
// "2.9" gives 2 and "  77abc" gives 77. Digit strings far longer than an int64 still clamp instead
// of wrapping.
TEST (StateFormat, SeedTextIsReadLikeAtollWithoutOverflow)
{
    const struct
    {
        const char* text;
        juce::int64 expected;
    } cases[] = {
        { "1337", 1337 },
        { "0", 1 },
        { "-5", 1 },
        { "letters", 1 },
        { "", 1 },
        { "  77abc", 77 },
        { "+12", 12 },
        { "999999999", 999999999 },
        { "1000000000", 999999999 },
        { "9223372036854775807", 999999999 },
        { "1234567890123456789012345678901234567890", 999999999 },
        { "-1234567890123456789012345678901234567890", 1 },
        { "2.9", 2 },
    };

    // Streaming the text names the failing input in the message.
    for (const auto& c : cases)
        EXPECT_EQ (state::seedFromText (c.text), c.expected) << c.text;
}

// Values past either int64 end stay at that end, so "9223372036854775808", one past the maximum,
// reads as the maximum. A sign must be followed directly by a digit: "- 4" reads 0.
TEST (StateFormat, LeadingIntegerSaturatesAtBothEnds)
{
    EXPECT_EQ (state::parseLeadingInteger ("9223372036854775807"), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (state::parseLeadingInteger ("9223372036854775808"), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (state::parseLeadingInteger ("-9223372036854775808"), std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (state::parseLeadingInteger ("-99999999999999999999999"),
               std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (state::parseLeadingInteger (" \t-42x"), -42);
    EXPECT_EQ (state::parseLeadingInteger ("- 4"), 0);
}

// Per these cases, documents of version 2 or below (and below 1) store the chop index centred, so
// 2 is added and the sum clamped to 0..4. Version 1 stored 0 gives 2, and stored 2 gives 4. From
// version 3 on, the stored value is the index itself, clamped to 0..4. The int64 extremes must
// clamp without overflowing when the offset is added.
TEST (StateFormat, ChopIndexByVersion)
{
    const struct
    {
        juce::int64 version, stored;
        int expected;
    } cases[] = {
        { 1, 0, 2 },
        { 1, -2, 0 },
        { 1, -5, 0 },
        { 1, 2, 4 },
        { 1, 9, 4 },
        { 2, -1, 1 },
        { 10, 0, 0 },
        { 10, 7, 4 },
        { 10, -3, 0 },
        { 3, 2, 2 },
        { 10, 4, 4 },
        { -7, 1, 3 }, // below 1 still counts as an old document
        { 10, std::numeric_limits<juce::int64>::max(), 4 },
        { 1, std::numeric_limits<juce::int64>::min(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (state::chopIndexFor (c.version, c.stored), c.expected)
            << "version " << c.version << ", stored " << c.stored;
}

TEST (StateFormat, RegionLimits)
{
    EXPECT_EQ (state::limitRegionStart (1.5), 0.9999);
    EXPECT_EQ (state::limitRegionStart (-0.2), 0.0);
    EXPECT_EQ (state::limitRegionStart (0.25), 0.25);
    EXPECT_EQ (state::limitRegionStop (1.0, 0.9999), 1.0);
    EXPECT_EQ (state::limitRegionStop (0.2, 0.5), 0.5 + 0.0001);
    EXPECT_EQ (state::limitRegionStop (3.0, 0.5), 1.0);
}

// Negative indices become -1, and values up to maxColourIndex pass unchanged. A huge index is
// reduced to a value below 8 with the same remainder modulo 8, so it keeps its colour without
// overflowing.
TEST (StateFormat, ColourIndexKeepsItsColourWithoutOverflow)
{
    EXPECT_EQ (state::safeColourIndex (7), 7);
    EXPECT_EQ (state::safeColourIndex (-3), -1);
    EXPECT_EQ (state::safeColourIndex (state::maxColourIndex), state::maxColourIndex);
    EXPECT_EQ (state::safeColourIndex (std::numeric_limits<juce::int64>::max()) % 8,
               (int) (std::numeric_limits<juce::int64>::max() % 8));
    EXPECT_LT (state::safeColourIndex (std::numeric_limits<juce::int64>::max()), 8);
}

// Indices 0..9 name the flat eq attributes. From 10 on, index minus 10 splits into band (divided
// by 6) and item (remainder 6). For example, 57 gives 47, so band 7 and item 5.
TEST (StateFormat, EqAttributeNames)
{
    EXPECT_EQ (state::eqAttributeName (0), "eq0");
    EXPECT_EQ (state::eqAttributeName (9), "eq9");
    EXPECT_EQ (state::eqAttributeName (10), "eqBand0_0");
    EXPECT_EQ (state::eqAttributeName (10 + 2 * 6 + 4), "eqBand2_4");
    EXPECT_EQ (state::eqAttributeName (57), "eqBand7_5");
}

// Each value must survive text and back bit for bit, including float-widened values and fractions
// with no exact short decimal form, such as 1/3 or 0.1 + 0.2.
TEST (StateFormat, DoubleAttributesReadBackExactly)
{
    const double values[] = { 0.0,       1.0,       120.0, 0.5,          (double) 0.225f, (double) 0.8333333f,
                              1.0 / 3.0, 0.1 + 0.2, 1e-7,  123456789.123 };
    for (const double value : values)
        EXPECT_EQ (state::doubleAttribute (value).toString().getDoubleValue(), value) << value;

    // Where the framework's text is exact it is kept as it is.
    EXPECT_EQ (state::doubleAttribute (120.0).toString(), juce::var (120.0).toString());
    // These two values compare the exact strings, not only the parsed numbers.
    EXPECT_EQ (state::doubleAttribute (0.5).toString(), juce::var (0.5).toString());
}

// The result is the deepest element nesting. Self-closing and closed siblings add no depth. The
// declaration, comments, CDATA and '<' inside attribute values are not counted as elements.
TEST (StateFormat, ElementDepthScan)
{
    // The third argument is the depth limit, set high here so it never applies.
    auto depth = [] (const char* text) { return state::elementDepth (text, std::strlen (text), 1000); };

    EXPECT_EQ (depth ("<?xml version=\"1.0\"?><a x=\"1\"><b/><b></b></a>"), 2);
    EXPECT_EQ (depth ("<a><!-- <b><c><d> --><![CDATA[<e><f>]]><g attr=\"<h>\"/></a>"), 1);
    EXPECT_EQ (depth ("<a><b><c></c></b></a>"), 3);
    EXPECT_EQ (depth (""), 0);

    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<n>";
    // Only a result above the limit of 64 is asserted, not the full count of 5000.
    EXPECT_GT (state::elementDepth (deep.toRawUTF8(), (size_t) deep.getNumBytesAsUTF8(), 64), 64);
}

TEST (StateFormat, BlockWrapAndUnwrap)
{
    const juce::String text ("<SlivverState version=\"10\"><Source path=\"/x.wav\"/></SlivverState>");
    const auto block = state::stateBlockFromXmlText (text);

    // The 9 extra bytes are 4 for the magic, 4 for the length field and 1 for the terminating zero
    // byte.
    ASSERT_EQ (block.getSize(), (size_t) text.getNumBytesAsUTF8() + 9);
    // The first four bytes, read little-endian, hold the magic value.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u);

    const auto xml = state::parseStateBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SlivverState");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("path"), "/x.wav");
    EXPECT_TRUE (state::xmlTextFromStateBlock (block).contains ("SlivverState"));

    // A null pointer, a size of only the 8 header bytes, and a negative size are each refused.
    EXPECT_EQ (state::parseStateBlock (nullptr, 100), nullptr);
    EXPECT_EQ (state::parseStateBlock (block.getData(), 8), nullptr);
    EXPECT_EQ (state::parseStateBlock (block.getData(), -1), nullptr);
    // A block too short for a header yields empty text rather than failing.
    EXPECT_TRUE (state::xmlTextFromStateBlock (juce::MemoryBlock (3, true)).isEmpty());
}
