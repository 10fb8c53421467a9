// Tests of the bounded state-blob reader: what it refuses, and that it never lets the parser
// nest deeper than it counted.
#include "processor/StateBlob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Appends the value least significant byte first: 0x01020304 becomes 04 03 02 01.
void appendLittleEndian32 (Bytes& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((unsigned char) ((value >> shift) & 0xffu));
}

// JUCE's binary XML layout with a chosen stored length (by default the true one).
Bytes makeBlob (const std::string& text, std::int64_t storedLength = -1)
{
    // The blob is four magic bytes, a four-byte stored length, the text and a zero byte that the
    // stored length does not count.
    Bytes bytes;
    appendLittleEndian32 (bytes, 0x21324356u);
    // A negative storedLength means the true text length; 0x80000000 still fits in 32 bits, so it
    // reaches the reader as a length above int's maximum.
    appendLittleEndian32 (bytes, (std::uint32_t) (storedLength < 0 ? (std::int64_t) text.size() : storedLength));
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

// The size is passed as an int, so buffers must stay below 2 GB.
std::unique_ptr<juce::XmlElement> read (const Bytes& bytes)
{
    return StateBlob::readXml (bytes.data(), (int) bytes.size());
}

// nested (3) gives <a><a><a></a></a></a>, three elements deep.
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

// The root counts as one element, so count children make count + 1 elements, which is why the
// at-the-limit case passes maxElements - 1.
std::string repeatedInRoot (const std::string& element, int count)
{
    std::string text = "<r>";

    for (int i = 0; i < count; ++i)
        text += element;

    return text + "</r>";
}

// manyAttributes (2) gives <r n0="" n1=""/>.
std::string manyAttributes (int count)
{
    std::string text = "<r";

    for (int i = 0; i < count; ++i)
        text += " n" + std::to_string (i) + "=\"\"";

    return text + "/>";
}

const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string plainState = header + "<PARAMETERS slotIsB=\"0\"><PARAM id=\"a_time\" value=\"120.0\"/></PARAMETERS>";

// make builds the bytes only when the case runs; accepted says whether readXml must return an
// element.
struct BlobCase
{
    const char* label;
    std::function<Bytes()> make;
    bool accepted;
};

// Lets gtest print the case by its label instead of dumping the struct's bytes.
void PrintTo (const BlobCase& c, std::ostream* os) { *os << c.label; }

class StateBlobRead : public ::testing::TestWithParam<BlobCase> {};

TEST_P (StateBlobRead, AcceptsOnlySafeBlobs)
{
    const auto bytes = GetParam().make();
    const auto xml = read (bytes);
    EXPECT_EQ (xml != nullptr, GetParam().accepted);
}

// A stored length past the buffer is accepted, but one that cuts the text, is zero or exceeds
// int's maximum is refused. Comments, CDATA, inner processing instructions, DOCTYPE entities,
// unknown entities, bad or overlong UTF-8 and unquoted values are all refused, while the five
// named entities and numeric references pass. The text-limit case needs no header because the x
// run alone reaches maxTextBytes.
INSTANTIATE_TEST_SUITE_P (
    Blobs, StateBlobRead,
    ::testing::Values (
        BlobCase { "PlainState", [] { return makeBlob (plainState); }, true },
        BlobCase { "GarbageAfterTheZeroByte", [] { auto b = makeBlob (plainState); b.insert (b.end(), 100, 'x'); return b; }, true },
        BlobCase { "StoredLengthTooLarge", [] { return makeBlob (plainState, 0x7fffffff); }, true },
        BlobCase { "StoredLengthCutsTheText", [] { return makeBlob (plainState, 40); }, false },
        BlobCase { "StoredLengthZero", [] { return makeBlob (plainState, 0); }, false },
        BlobCase { "StoredLengthAboveIntMax", [] { return makeBlob (plainState, 0x80000000LL); }, false },
        BlobCase { "WrongMagic", [] { auto b = makeBlob (plainState); b[3] = 'X'; return b; }, false },
        BlobCase { "OnlyTheHeader", [] { auto b = makeBlob (plainState); b.resize (8); return b; }, false },
        BlobCase { "NoZeroByteWithinTheSize", [] { auto b = makeBlob (plainState); b.pop_back(); return b; }, false },
        BlobCase { "EmptyText", [] { return makeBlob ("", 1); }, false },
        BlobCase { "NestingAtTheLimit", [] { return makeBlob (nested (StateBlob::maxElementDepth)); }, true },
        BlobCase { "NestingBeyondTheLimit", [] { return makeBlob (nested (StateBlob::maxElementDepth + 1)); }, false },
        BlobCase { "NestingThatWouldOverflowTheStack", [] { return makeBlob (nested (300000)); }, false },
        BlobCase { "SelfReferencingEntity", [] { return makeBlob (header + "<!DOCTYPE r [<!ENTITY e \"&e;\">]><r v=\"&e;\"/>"); }, false },
        BlobCase { "Comment", [] { return makeBlob (header + "<r><!-- x --></r>"); }, false },
        BlobCase { "Cdata", [] { return makeBlob (header + "<r><![CDATA[<a>]]></r>"); }, false },
        BlobCase { "ProcessingInstructionInside", [] { return makeBlob (header + "<r><?pi x?></r>"); }, false },
        BlobCase { "OverlongLessThan", [] { return makeBlob (header + "<r v=\"\xc0\xbc\"/>"); }, false },
        BlobCase { "InvalidUtf8", [] { return makeBlob (header + "<r v=\"\xff\"/>"); }, false },
        BlobCase { "Utf8Text", [] { return makeBlob (header + "<r v=\"caf\xc3\xa9\"/>"); }, true },
        BlobCase { "KnownEntities", [] { return makeBlob (header + "<r v=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x41;\">&amp;</r>"); }, true },
        BlobCase { "UnknownEntity", [] { return makeBlob (header + "<r v=\"&e;\"/>"); }, false },
        BlobCase { "UnknownEntityInText", [] { return makeBlob (header + "<r>&e;</r>"); }, false },
        // The parser would run the entity to the semicolon inside the single-quoted value, end the
        // first value at the next double quote and then read '>' and the <b> tags as structure.
        BlobCase { "EntityRunningPastItsQuote", [] { return makeBlob (header + "<r x=\"&e\" y=';' z=\"><b><b>\"/>"); }, false },
        BlobCase { "UnquotedValue", [] { return makeBlob (header + "<r v=1/>"); }, false },
        BlobCase { "UnclosedRoot", [] { return makeBlob (header + "<r><a/>"); }, false },
        BlobCase { "TextContent", [] { return makeBlob (header + "<r>hello</r>"); }, true },
        BlobCase { "ElementsAtTheLimit", [] { return makeBlob (repeatedInRoot ("<a/>", StateBlob::maxElements - 1)); }, true },
        BlobCase { "ElementsBeyondTheLimit", [] { return makeBlob (repeatedInRoot ("<a/>", StateBlob::maxElements)); }, false },
        BlobCase { "AttributesBeyondTheLimit", [] { return makeBlob (manyAttributes (StateBlob::maxAttributes + 1)); }, false },
        BlobCase { "TextAboveTheLimit", [] { return makeBlob ("<r v=\"" + std::string (StateBlob::maxTextBytes, 'x') + "\"/>"); }, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// Random token soups: whatever the scanner accepts, JUCE's parser must see no deeper nesting
// than the limit, or the depth check could be walked around.
int depthOf (const juce::XmlElement& element)
{
    // The element counts itself and text children are skipped, so <r><a/></r> has depth 2.
    int deepest = 0;

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));

    return deepest + 1;
}

TEST (StateBlobScanner, ParserNeverNestsDeeperThanTheLimitOnAcceptedText)
{
    // "<a>" appears six times so random texts often open far more elements than they close.
    const char* tokens[] = { "<a>", "<a>", "<a>", "<a>", "<a>", "<a>", "</a>", "<a/>", "\"", "'", "&e", "&e;", "&amp;", ";",
                             " x=\"", " y='", ">", "/>", "=", "<!--", "-->", "<?", "?>", "&#", "&#x41;", " " };
    // A fixed seed makes every run draw the same texts, so a failure can be reproduced.
    juce::Random random (20261214);
    int accepted = 0;

    for (int round = 0; round < 20000; ++round)
    {
        std::string text = "<r>";
        const auto numTokens = 1 + random.nextInt (150);

        for (int i = 0; i < numTokens; ++i)
            text += tokens[random.nextInt ((int) std::size (tokens))];

        text += "</r>";

        if (! StateBlob::hasPlainXmlShape (text.data(), text.size()))
            continue;

        ++accepted;

        // JUCE may still refuse an accepted text; only the trees it does build are measured.
        if (const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (text.data(), (int) text.size())))
        {
            ASSERT_LE (depthOf (*xml), StateBlob::maxElementDepth) << text;
        }
    }

    // Guards against a scanner so strict that the check above would never run.
    EXPECT_GT (accepted, 100);
}
} // namespace
