/*
 * Reads and writes the saved set-up's XML state block and holds the guarded conversions used when
 * restoring its attributes. parseStateBlock checks the eight-byte header, then runs elementDepth,
 * isValidUtf8 and isPlainMarkup in turn on the text before its first zero byte, and only text that
 * passes all three reaches the framework's parser. stateBlockFromXmlText builds the same layout in
 * reverse. The number readers saturate instead of overflowing, and the small limit functions clamp
 * restored values into the ranges the processor uses; none of the functions keeps state between
 * calls.
 */
#include "state/StateFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace slivver::state
{
namespace
{
// The framework's XML block magic, "VC2!" little-endian.
constexpr juce::uint32 xmlBlockMagic = 0x21324356;
// The header is the four-byte magic followed by a four-byte little-endian text length, and the
// text starts right after it.
constexpr int blockHeaderBytes = 8;

/** Strict UTF-8: every sequence complete inside the text, no overlong forms, no
    surrogates, nothing above U+10FFFF. The framework's decoder trusts a lead byte
    and reads its continuation bytes even past the end of the text. */
bool isValidUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < numBytes;)
    {
        const unsigned lead = bytes[i];
        int extra = 0;
        unsigned minimum = 0, codePoint = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // Leads 0xc0 and 0xc1 could only start overlong two-byte forms, and leads from 0xf5 up
        // would exceed U+10FFFF, so both fall through to the rejection below.
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, minimum = 0x80, codePoint = lead & 0x1f;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, minimum = 0x800, codePoint = lead & 0x0f;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, minimum = 0x10000, codePoint = lead & 0x07;
        else
            return false;

        // numBytes - i counts the lead byte and everything after it, and a sequence needs extra +
        // 1 bytes; for example a three-byte lead 0xe2 in the last two bytes gives 2 <= 2 and is
        // rejected.
        if (numBytes - i <= (size_t) extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned next = bytes[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        // For example 0xe0 0x80 0x80 decodes to 0, below the three-byte minimum 0x800, so this
        // overlong form is rejected; 0xed 0xa0 0x80 decodes to 0xd800, a surrogate.
        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

bool isBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** Position just past the first occurrence of `needle` at or after `from`, or `end`. */
size_t skipPast (const char* text, size_t from, size_t end, const char* needle) noexcept
{
    const size_t needleLength = std::strlen (needle);
    // The bound keeps memcmp inside the text; returning `end` on no match makes every caller's
    // scan stop.
    for (size_t i = from; i + needleLength <= end; ++i)
        if (std::memcmp (text + i, needle, needleLength) == 0)
            return i + needleLength;
    return end;
}

/** True when `text` is plain markup of the kind a saved set-up holds: an optional
    declaration, then elements with quoted attributes, closing tags, comments and
    white space, and nothing else (no text content, no processing instruction inside
    the document, no '<' inside a value). The framework's parser can loop for ever on
    some malformed documents, so only text of this shape is handed to it. */
bool isPlainMarkup (const char* text, size_t numBytes) noexcept
{
    size_t i = 0;
    const auto startsWith = [&] (const char* token)
    {
        const auto length = std::strlen (token);
        // i never exceeds numBytes, so this subtraction cannot wrap.
        return numBytes - i >= length && std::memcmp (text + i, token, length) == 0;
    };
    const auto skipSpace = [&]
    {
        while (i < numBytes && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    const auto skipPast = [&] (const char* token)
    {
        const auto length = std::strlen (token);
        // On failure i is left near the end of the text, but every caller returns false at once.
        for (; i + length <= numBytes; ++i)
            if (std::memcmp (text + i, token, length) == 0)
            {
                i += length;
                return true;
            }
        return false;
    };
    const auto isNameChar = [] (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == ':' || (unsigned char) c >= 0x80;
    };
    const auto readName = [&]
    {
        const auto start = i;
        while (i < numBytes && isNameChar (text[i]))
            ++i;
        return i > start;
    };

    skipSpace();
    // A declaration is accepted only here at the start; a later "<?" fails because '?' is not a
    // name character for readName.
    if (startsWith ("<?xml") && !skipPast ("?>"))
        return false;

    int depth = 0;
    bool rootSeen = false;
    for (;;)
    {
        skipSpace();
        // Running out of text is accepted only after a root element has been seen and closed;
        // "<a>" ends at depth 1 and is rejected.
        if (i >= numBytes)
            return rootSeen && depth == 0;
        // Any character other than '<' outside a tag is text content, which saved set-ups never
        // hold.
        if (text[i] != '<')
            return false;

        if (startsWith ("<!--"))
        {
            if (!skipPast ("-->"))
                return false;
            continue;
        }

        if (startsWith ("</"))
        {
            i += 2;
            if (!readName())
                return false;
            skipSpace();
            if (i >= numBytes || text[i] != '>' || depth == 0)
                return false;
            ++i;
            --depth;
            continue;
        }

        // A second top-level element is not a document.
        if (depth == 0 && rootSeen)
            return false;
        ++i;
        if (!readName())
            return false;
        rootSeen = true;

        for (;;)
        {
            // `before` makes white space required ahead of each attribute: in "<a b='1'c='2'>"
            // nothing is skipped before c, so i == before and the text is rejected.
            const auto before = i;
            skipSpace();
            if (startsWith ("/>"))
            {
                i += 2;
                break;
            }
            if (i < numBytes && text[i] == '>')
            {
                ++i;
                ++depth;
                break;
            }
            if (i == before || !readName())
                return false;
            skipSpace();
            if (i >= numBytes || text[i] != '=')
                return false;
            ++i;
            skipSpace();
            if (i >= numBytes || (text[i] != '"' && text[i] != '\''))
                return false;
            const char quote = text[i++];
            // A '>' inside a value is allowed, but a '<' rejects the whole text.
            while (i < numBytes && text[i] != quote)
                if (text[i++] == '<')
                    return false;
            if (i >= numBytes)
                return false;
            ++i;
        }
    }
}
} // namespace

juce::String eqAttributeName (int entry)
{
    if (entry < 10)
        return "eq" + juce::String (entry);

    // For example entry 23 gives band (23 - 10) / 6 = 2 and control 13 % 6 = 1, so the name is
    // "eqBand2_1".
    const int band = (entry - 10) / 6;
    const int control = (entry - 10) % 6;
    return "eqBand" + juce::String (band) + "_" + juce::String (control);
}

juce::var doubleAttribute (double value)
{
    const juce::var framework (value);
    // Infinities and NaN keep the framework's own form, since there is no exact text to compare.
    if (!std::isfinite (value) || framework.toString().getDoubleValue() == value)
        return framework;

    char text[64];
    // Without a precision argument std::to_chars writes the shortest text that reads back as the
    // same double, which fits easily in 64 bytes.
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

double parseDouble (const juce::String& text)
{
    // Find the exponent of the leading number: blanks, sign, digits and point, 'e'.
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    bool mantissaIsZero = true;
    while (juce::CharacterFunctions::isDigit (*p) || *p == '.')
        mantissaIsZero = mantissaIsZero && (*p == '.' || *p == '0'), ++p;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        // Leading zeros of the exponent are not counted, so "1e00005" has one exponent digit and
        // goes to the framework's reader.
        while (*p == '0')
            ++p;
        int exponentDigits = 0;
        while (juce::CharacterFunctions::isDigit (*p))
            ++exponentDigits, ++p;

        // Doubles end near 1e308 and 1e-324: five digits are far beyond either.
        if (exponentDigits >= 5)
        {
            // For example "1e99999" gives infinity, "-2e-12345" gives -0.0 and "0e99999" gives 0.
            const double magnitude =
                mantissaIsZero || negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
            return negative ? -magnitude : magnitude;
        }
    }

    return text.getDoubleValue();
}

juce::int64 parseLeadingInteger (juce::StringRef text) noexcept
{
    auto p = text.text;

    while (isBlank (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // Accumulate towards the sign's own limit so that the most negative value is
    // reachable and nothing ever overflows.
    constexpr auto maxValue = std::numeric_limits<juce::int64>::max();
    constexpr auto minValue = std::numeric_limits<juce::int64>::min();
    juce::int64 value = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const int digit = (int) (c - '0');

        if (negative)
        {
            // Integer division rounds toward zero, so with value -922337203685477580, digit 8
            // passes and lands exactly on minValue, while digit 9 fails the test and saturates.
            if (value < (minValue + digit) / 10)
                return minValue;
            value = value * 10 - digit;
        }
        else
        {
            // With value 922337203685477580, digit 7 reaches exactly maxValue, while digit 8 makes
            // (maxValue - 8) / 10 smaller than value and saturates.
            if (value > (maxValue - digit) / 10)
                return maxValue;
            value = value * 10 + digit;
        }
    }

    return value;
}

juce::int64 seedFromText (juce::StringRef text) noexcept
{
    // Text without digits parses to 0, which the clamp raises to minSeed.
    return juce::jlimit (minSeed, maxSeed, parseLeadingInteger (text));
}

int chopIndexFor (juce::int64 version, juce::int64 storedValue) noexcept
{
    if (version <= lastVersionWithCentredChop)
        return storedValue < -2 ? 0 : (int) std::min<juce::int64> (storedValue, 2) + 2;

    // Later versions store the index itself, clamped to the five choices.
    return (int) juce::jlimit<juce::int64> (0, 4, storedValue);
}

double limitRegionStart (double start) noexcept
{
    return start < 0.0 ? 0.0 : std::min (start, 0.9999);
}

double limitRegionStop (double stop, double limitedStart) noexcept
{
    // For example start 0.5 and stop 0.3 give stop 0.5001.
    return stop < limitedStart + 0.0001 ? limitedStart + 0.0001 : std::min (stop, 1.0);
}

int safeColourIndex (juce::int64 storedValue) noexcept
{
    if (storedValue < 0)
        return -1;
    // Folding keeps the remainder modulo 8, so the colour stays the same; values up to
    // maxColourIndex pass unchanged and negative ones become -1.
    if (storedValue > maxColourIndex)
        return (int) (storedValue % 8);
    return (int) storedValue;
}

int elementDepth (const char* text, size_t numBytes, int limit) noexcept
{
    int depth = 0, deepest = 0;
    size_t i = 0;

    // Scanning stops at a zero byte, as the parser only sees the text before it.
    while (i < numBytes && text[i] != 0)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const char next = i + 1 < numBytes ? text[i + 1] : 0;

        // Comments, CDATA sections and declarations are skipped whole, so a '<' inside them never
        // counts as a tag.
        if (next == '!')
        {
            if (i + 4 <= numBytes && std::memcmp (text + i, "<!--", 4) == 0)
                i = skipPast (text, i + 4, numBytes, "-->");
            else if (i + 9 <= numBytes && std::memcmp (text + i, "<![CDATA[", 9) == 0)
                i = skipPast (text, i + 9, numBytes, "]]>");
            else
                i = skipPast (text, i + 2, numBytes, ">");
            continue;
        }

        if (next == '?')
        {
            i = skipPast (text, i + 2, numBytes, "?>");
            continue;
        }

        if (next == '/')
        {
            // Stray closing tags cannot push the depth below zero.
            depth = std::max (0, depth - 1);
            i = skipPast (text, i + 2, numBytes, ">");
            continue;
        }

        // An opening tag: find its end outside quoted attribute values.
        char quote = 0;
        size_t j = i + 1;
        for (; j < numBytes && text[j] != 0; ++j)
        {
            if (quote != 0)
            {
                if (text[j] == quote)
                    quote = 0;
            }
            else if (text[j] == '"' || text[j] == '\'')
                quote = text[j];
            else if (text[j] == '>')
                break;
        }

        // j > i + 1 keeps text[j - 1] from being the '<' itself; an unterminated tag reaches
        // numBytes and counts as an opening tag, and i = j + 1 then ends the loop.
        const bool selfClosing = j < numBytes && j > i + 1 && text[j] == '>' && text[j - 1] == '/';
        if (!selfClosing)
        {
            deepest = std::max (deepest, ++depth);
            // Because of the early return, the result is limit + 1 rather than the true depth once
            // the limit is passed.
            if (deepest > limit)
                return deepest;
        }

        i = j + 1;
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    // At least one text byte must follow the header.
    if (data == nullptr || sizeInBytes <= blockHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != xmlBlockMagic)
        return {};

    // Stored lengths with the top bit set become negative after the cast and are rejected here.
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength <= 0)
        return {};

    // A stored length larger than the data is cut to the bytes actually present.
    const int textBytes = std::min (sizeInBytes - blockHeaderBytes, storedLength);
    const char* text = bytes + blockHeaderBytes;

    if (elementDepth (text, (size_t) textBytes, maxElementDepth) > maxElementDepth)
        return {};

    // The text may stop early at a zero byte; the parser then sees only what precedes it.
    const auto* end = static_cast<const char*> (std::memchr (text, 0, (size_t) textBytes));
    // A zero byte at the very start leaves usedBytes 0, which is rejected below.
    const auto usedBytes = end != nullptr ? (int) (end - text) : textBytes;

    // Text that is not UTF-8 is not a document we wrote, and the framework's
    // parser would read past its end.
    if (usedBytes <= 0 || !isValidUtf8 (text, (size_t) usedBytes) ||
        !isPlainMarkup (text, (size_t) usedBytes))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, usedBytes));
}

juce::String xmlTextFromStateBlock (const juce::MemoryBlock& block)
{
    // The text returned is the framework's own re-serialisation of the parsed document, not the
    // stored bytes.
    if (auto xml = parseStateBlock (block.getData(), (int) block.getSize()))
        return xml->toString();
    return {};
}

juce::MemoryBlock stateBlockFromXmlText (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        // MemoryOutputStream::writeInt writes little-endian, matching the header that
        // parseStateBlock reads.
        out.writeInt ((int) xmlBlockMagic);
        // This is a placeholder length, overwritten once the total size is known.
        out.writeInt (0);
        out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        out.writeByte (0);
    }

    // Nine bytes are the header plus the trailing zero, so the length counts only the text; for
    // example "<a/>" makes a 13-byte block with length 4.
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (block.getSize() - 9));
    std::memcpy (static_cast<char*> (block.getData()) + 4, &length, sizeof (length));
    return block;
}

} // namespace slivver::state
