// Byte-wise UTF-8 helpers shared by the preset format, the store and the file utilities.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sarvel::files
{
/** Decodes the code point that starts at byte pos. Returns its length in bytes (1 to 4), or 0
    when the bytes there are not a well-formed, shortest-form UTF-8 scalar value. */
inline int decodeUtf8 (std::string_view text, std::size_t pos, char32_t& codePoint) noexcept
{
    if (pos >= text.size())
        return 0;

    const auto lead = static_cast<unsigned char> (text[pos]);

    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    int length = 0;
    char32_t value = 0, minimum = 0;

    if ((lead & 0xe0) == 0xc0)      { length = 2; value = lead & 0x1fu; minimum = 0x80; }
    else if ((lead & 0xf0) == 0xe0) { length = 3; value = lead & 0x0fu; minimum = 0x800; }
    else if ((lead & 0xf8) == 0xf0) { length = 4; value = lead & 0x07u; minimum = 0x10000; }
    else                            return 0;

    if (text.size() - pos < static_cast<std::size_t> (length))
        return 0;

    for (int i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char> (text[pos + static_cast<std::size_t> (i)]);

        if ((next & 0xc0) != 0x80)
            return 0;

        value = (value << 6) | (next & 0x3fu);
    }

    if (value < minimum || (value > 0xd7ff && value < 0xe000) || value > 0x10ffff)
        return 0;

    codePoint = value;
    return length;
}

inline bool isValidUtf8 (std::string_view text) noexcept
{
    for (std::size_t pos = 0; pos < text.size();)
    {
        char32_t ignored = 0;
        const auto length = decodeUtf8 (text, pos, ignored);

        if (length == 0)
            return false;

        pos += static_cast<std::size_t> (length);
    }

    return true;
}

inline char asciiLower (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

inline std::string asciiLower (std::string_view text)
{
    std::string result (text);

    for (auto& c : result)
        c = asciiLower (c);

    return result;
}

inline bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower (a[i]) != asciiLower (b[i]))
            return false;

    return true;
}
} // namespace sarvel::files
