// Bounded reader for the host state blob, JUCE's binary XML form, which arrives from outside.
#include "processor/StateBlob.h"

#include "presets/Utf8.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr std::uint32_t blobMagic = 0x21324356; // "VC2!" read little-endian
constexpr std::size_t headerBytes = 8;

std::uint32_t readLittleEndian32 (const unsigned char* bytes) noexcept
{
    return (std::uint32_t) bytes[0]
         | ((std::uint32_t) bytes[1] << 8)
         | ((std::uint32_t) bytes[2] << 16)
         | ((std::uint32_t) bytes[3] << 24);
}

/** Walks the XML text byte by byte. Because the text is strict UTF-8, every byte below 0x80 is
    the ASCII character itself, so the structure seen here is the structure JUCE's parser sees.
    Anything the parser would treat in a way not modelled here is refused.
*/
class PlainXmlScanner
{
public:
    PlainXmlScanner (const char* textToScan, std::size_t numBytes) noexcept
        : text (textToScan), size (numBytes) {}

    bool scan() noexcept
    {
        if (! skipProlog())
            return false;

        if (! isNameStartAt (pos))
            return false;

        const auto root = readTag();

        if (root == Tag::invalid)
            return false;

        if (root == Tag::empty)
            return true;

        return readContent();
    }

private:
    enum class Tag
    {
        invalid,
        empty,
        opened
    };

    const char* text;
    std::size_t size;
    std::size_t pos = 0;
    int numElements = 0;
    int numAttributes = 0;

    char at (std::size_t index) const noexcept { return index < size ? text[index] : '\0'; }

    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The ASCII part of the parser's identifier characters; longer names with other letters are refused.
    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool isNameStartAt (std::size_t index) const noexcept { return at (index) == '<' && isNameChar (at (index + 1)); }

    void skipSpace() noexcept
    {
        while (pos < size && isSpace (text[pos]))
            ++pos;
    }

    bool startsWithAt (std::size_t index, const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        return index + length <= size && std::memcmp (text + index, literal, length) == 0;
    }

    bool skipPast (const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);

        for (auto i = pos; i + length <= size; ++i)
        {
            if (std::memcmp (text + i, terminator, length) == 0)
            {
                pos = i + length;
                return true;
            }
        }

        return false;
    }

    // Only processing instructions (the XML declaration) may come before the root element.
    bool skipProlog() noexcept
    {
        for (;;)
        {
            skipSpace();

            if (! startsWithAt (pos, "<?"))
                return true;

            pos += 2;

            if (! skipPast ("?>"))
                return false;
        }
    }

    // Exactly the entities the parser consumes up to their semicolon without consulting a DTD.
    bool skipEntity() noexcept
    {
        for (auto* named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
        {
            if (startsWithAt (pos, named))
            {
                pos += std::strlen (named);
                return true;
            }
        }

        if (at (pos + 1) != '#')
            return false;

        const auto isHex = at (pos + 2) == 'x' || at (pos + 2) == 'X';
        auto i = pos + (isHex ? 3 : 2);
        const auto firstDigit = i;
        const auto maxDigits = isHex ? std::size_t (8) : std::size_t (12);

        while (i < size && (isHex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]) >= 0
                                  : (text[i] >= '0' && text[i] <= '9')))
            ++i;

        const auto numDigits = i - firstDigit;

        if (numDigits == 0 || numDigits > maxDigits || at (i) != ';')
            return false;

        pos = i + 1;
        return true;
    }

    bool skipQuotedValue() noexcept
    {
        const auto quote = at (pos);

        if (quote != '"' && quote != '\'')
            return false;

        ++pos;

        while (pos < size && text[pos] != quote)
        {
            if (text[pos] == '<')
                return false;

            if (text[pos] == '&')
            {
                if (! skipEntity())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        if (pos >= size)
            return false;

        ++pos;
        return true;
    }

    // From a '<' that starts a name to the end of the tag.
    Tag readTag() noexcept
    {
        if (++numElements > StateBlob::maxElements)
            return Tag::invalid;

        ++pos;

        while (isNameChar (at (pos)))
            ++pos;

        for (;;)
        {
            skipSpace();
            const auto c = at (pos);

            if (c == '/')
            {
                if (at (pos + 1) != '>')
                    return Tag::invalid;

                pos += 2;
                return Tag::empty;
            }

            if (c == '>')
            {
                ++pos;
                return Tag::opened;
            }

            if (! isNameChar (c) || ++numAttributes > StateBlob::maxAttributes)
                return Tag::invalid;

            while (isNameChar (at (pos)))
                ++pos;

            skipSpace();

            if (at (pos) != '=')
                return Tag::invalid;

            ++pos;
            skipSpace();

            if (! skipQuotedValue())
                return Tag::invalid;
        }
    }

    // The root's children, until the root's closing tag.
    bool readContent() noexcept
    {
        int depth = 1;

        while (pos < size)
        {
            const auto c = text[pos];

            if (c == '&')
            {
                if (! skipEntity())
                    return false;

                continue;
            }

            if (c != '<')
            {
                ++pos;
                continue;
            }

            if (at (pos + 1) == '/')
            {
                pos += 2;

                if (! skipPast (">"))
                    return false;

                if (--depth == 0)
                    return true;

                continue;
            }

            if (! isNameChar (at (pos + 1)))
                return false; // comments, CDATA, DTDs and processing instructions

            const auto tag = readTag();

            if (tag == Tag::invalid)
                return false;

            if (tag == Tag::opened && ++depth > StateBlob::maxElementDepth)
                return false;
        }

        return false;
    }
};
} // namespace

namespace StateBlob
{
bool hasPlainXmlShape (const char* text, std::size_t numBytes) noexcept
{
    return PlainXmlScanner (text, numBytes).scan();
}

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= (int) headerBytes)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);

    if (readLittleEndian32 (bytes) != blobMagic)
        return {};

    const auto statedLength = readLittleEndian32 (bytes + 4);

    if (statedLength == 0 || statedLength > 0x7fffffffu)
        return {};

    // The sizes may lie (a host can report more bytes than it has), so the text ends at the first
    // zero byte, which must lie within what the host handed over and within the size limit.
    const auto* textStart = reinterpret_cast<const char*> (bytes + headerBytes);
    const auto searched = juce::jmin ((std::size_t) sizeInBytes - headerBytes, maxTextBytes + 1);
    const auto* terminator = static_cast<const char*> (std::memchr (textStart, 0, searched));

    if (terminator == nullptr)
        return {};

    const auto numBytes = juce::jmin ((std::size_t) (terminator - textStart), (std::size_t) statedLength);

    if (numBytes == 0 || numBytes > maxTextBytes
        || ! sarvel::files::isValidUtf8 ({ textStart, numBytes }) // an overlong '<' would slip past the shape scan
        || ! hasPlainXmlShape (textStart, numBytes))
        return {};

    return juce::XmlDocument::parse (juce::String::fromUTF8 (textStart, (int) numBytes));
}
} // namespace StateBlob
