#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "state/StateFormat.h"
#include "support/SourceFixtures.h"

#include <cstring>
#include <string>

// Text of a saved state that is not UTF-8. Found by the state fuzzer (and by the
// mutated-block test under AddressSanitizer): a lead byte without its continuation
// bytes at the end of an attribute made the framework's XML parser read past the
// end of the text. Such a block is refused as a whole, like any unreadable block.

namespace
{
juce::MemoryBlock blockWithRawText (const std::string& text)
{
    juce::MemoryBlock block;
    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const juce::uint32 length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size() + 1);
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

struct EncodingCase
{
    const char* name;
    std::string bytes; // inserted into a path attribute
    bool accepted;
};

const EncodingCase encodingCases[] = {
    { "two-byte character", "\xc3\xbc", true },
    { "four-byte character", "\xf0\x9f\x8e\xb5", true },
    { "run of 0xff bytes", std::string (40, '\xff'), false },
    { "lead byte at the end", "\xf0", false },
    { "three-byte lead cut short", "\xe2\x82", false },
    { "continuation byte alone", "\x80", false },
    { "overlong slash", "\xc0\xaf", false },
    { "surrogate", "\xed\xa0\x80", false },
    { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
};

TEST (StateEncoding, TextThatIsNotUtf8IsRefusedAsAWhole)
{
    slivver::testing::TemporaryFolder folder;
    const auto kept = folder.file ("kept.wav");
    ASSERT_TRUE (
        slivver::testing::writeAudioFile (kept, slivver::testing::makeSine (220.0, 0.2, 22050.0), 22050.0));

    for (const auto& entry : encodingCases)
    {
        SCOPED_TRACE (entry.name);
        SlivverAudioProcessor processor;
        ASSERT_TRUE (processor.loadSourceFileInternal (kept, false, 120.0, -1, -1));

        // The attribute closes right after the bytes: the fuzzer's case.
        const auto text = "<SlivverState version=\"10\" seed=\"77\"><Source path=\"/nowhere/" + entry.bytes +
                          "\"/></SlivverState>";
        const auto block = blockWithRawText (text);
        EXPECT_EQ (slivver::state::parseStateBlock (block.getData(), (int) block.getSize()) != nullptr,
                   entry.accepted);

        processor.setStateInformation (block.getData(), (int) block.getSize());
        // Accepted: the set-up is replaced (the path names no file). Refused: untouched.
        EXPECT_EQ (processor.getNumSources(), entry.accepted ? 0 : 1);
        EXPECT_EQ (processor.seed.load(), entry.accepted ? 77 : 1337);
    }
}
// Documents of other shapes than a saved set-up's. The framework's XML parser never
// returns on some of them: the state fuzzer found the first case (an attribute name
// run into a value holding a declaration), which hung setStateInformation and so
// the host restoring the project. Plain set-ups, with or without a declaration,
// comments and white space, still read.
struct ShapeCase
{
    const char* name;
    std::string text;
    bool accepted;
};

const ShapeCase shapeCases[] = {
    { "fuzzer's hang",
      "<ClivverState version=\"10\" chopDivision=\"99\" seed=\"an\" eqBand7_5=\"inf\"><Sourcgateth=\"/tmp/VC"
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>Index=\"2147483647\" parameterSlot=\"99\" ",
      false },
    { "declaration inside the document", "<SlivverState seed=\"77\"><?xml version=\"1.0\"?></SlivverState>",
      false },
    { "text content", "<SlivverState seed=\"77\">text</SlivverState>", false },
    { "'<' inside a value", "<SlivverState seed=\"7<7\"/>", false },
    { "unclosed element", "<SlivverState seed=\"77\"><Source path=\"/a.wav\"/>", false },
    { "two top-level elements", "<SlivverState seed=\"77\"/><SlivverState seed=\"78\"/>", false },
    { "attributes run together", "<SlivverState version=\"10\"seed=\"77\"/>", false },
    { "plain set-up", "<SlivverState version=\"10\" seed=\"77\"><Source path=\"/a.wav\"/></SlivverState>",
      true },
    { "declaration, comment and line breaks",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- kept by hand -->\n"
      "<SlivverState version='10' seed=\"77\">\n  <Source path=\"/a &amp; b.wav\" />\n</SlivverState >\n",
      true },
};

TEST (StateEncoding, OnlyTheShapeOfASavedSetUpReachesTheParser)
{
    for (const auto& entry : shapeCases)
    {
        SCOPED_TRACE (entry.name);
        const auto block = blockWithRawText (entry.text);
        const auto xml = slivver::state::parseStateBlock (block.getData(), (int) block.getSize());
        EXPECT_EQ (xml != nullptr, entry.accepted);

        SlivverAudioProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor.seed.load(), entry.accepted ? 77 : 1337);
    }
}
} // namespace
