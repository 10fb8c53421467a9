// The text format of user preset files: name rules, writer, header and full reader, checksum.
#include "presets/PresetFormat.h"
#include "presets/Utf8.h"

#include <bit>
#include <string_view>
#include <unordered_set>

namespace sarvel::presets
{
namespace
{
// Every structural fault reports this one message, whatever line it was found on.
constexpr std::string_view damagedMessage = "The preset file is damaged.";
// The multiplier of 64-bit FNV-1a, used by presetChecksum.
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;
// The exponent bits of an IEEE 754 float; all of them set means infinity or NaN, which are refused
// both when writing and when reading.
constexpr std::uint32_t exponentMask = 0x7f800000u;

bool isLowerHexDigit (char c) noexcept
{
    // Lowercase only, so each value has a single written form, the one toHexDigits produces.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

int hexDigitValue (char c) noexcept
{
    // Valid only for characters that passed isLowerHexDigit.
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

bool isNameControl (char32_t c) noexcept
{
    // C0 and C1 controls, DEL, the Unicode bidirectional marks, embeddings, overrides and
    // isolates, the line and paragraph separators, and the byte order mark: characters that are
    // invisible or change how the surrounding text is shown.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x61c || c == 0x200e || c == 0x200f
        || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

bool startsWith (std::string_view text, std::string_view prefix) noexcept
{
    // substr clamps to the text's length, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr (0, prefix.size()) == prefix;
}

/** Count and version fields: 1 to 6 decimal digits, leading zeros allowed. */
bool parseDecimalField (std::string_view digits, std::size_t& value) noexcept
{
    // At most six digits keeps the value under one million, so it cannot overflow.
    if (digits.empty() || digits.size() > 6)
        return false;

    value = 0;

    for (auto c : digits)
    {
        if (c < '0' || c > '9')
            return false;

        value = value * 10 + static_cast<std::size_t> (c - '0');
    }

    return true;
}

/** Walks LF-terminated lines without copying; a last line without its LF counts as missing. */
class LineReader
{
public:
    LineReader (std::string_view textToRead, std::size_t startOffset) noexcept
        : text (textToRead), position (startOffset) {}

    bool next (std::string_view& line) noexcept
    {
        // position can equal text.size() after the last LF; find then returns npos and no line is
        // reported.
        if (position > text.size())
            return false;

        const auto end = text.find ('\n', position);

        if (end == std::string_view::npos)
            return false;

        line = text.substr (position, end - position);
        position = end + 1;
        return true;
    }

    // Just past the LF of the last line read, which is where the next line starts.
    std::size_t offset() const noexcept { return position; }

private:
    std::string_view text;
    std::size_t position;
};

/** Reads "<keyword> <count>" with the count at most maxCount. */
bool readCountLine (LineReader& reader, std::string_view keyword, std::size_t maxCount, std::size_t& count)
{
    std::string_view line;

    // The keyword carries its trailing space ("params "), so "params 3" leaves "3"; a second space
    // or a sign fails the digit check.
    return reader.next (line) && startsWith (line, keyword)
        && parseDecimalField (line.substr (keyword.size()), count) && count <= maxCount;
}

/** Splits "<prefix><word> <rest>" at the first space after the prefix. */
bool splitItemLine (std::string_view line, std::string_view prefix, std::string_view& word, std::string_view& rest)
{
    if (! startsWith (line, prefix))
        return false;

    const auto body = line.substr (prefix.size());
    // Split at the first space: the word holds no space, while the rest may, as extra values do.
    const auto space = body.find (' ');

    if (space == std::string_view::npos)
        return false;

    word = body.substr (0, space);
    rest = body.substr (space + 1);
    return true;
}

Result damaged()
{
    return Result::fail (ResultCode::invalidData, std::string (damagedMessage));
}

template <typename Predicate>
bool allBytesAre (std::string_view text, std::size_t minLength, std::size_t maxLength, Predicate&& predicate)
{
    // Lengths are in bytes, and each byte is tested as unsigned so bytes of 0x80 and above fail
    // every predicate here.
    if (text.size() < minLength || text.size() > maxLength)
        return false;

    for (auto c : text)
        if (! predicate (static_cast<unsigned char> (c)))
            return false;

    return true;
}

bool isWordByte (unsigned char c) noexcept
{
    return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

//==============================================================================
std::uint64_t presetChecksum (std::string_view bytes) noexcept
{
    auto state = presetChecksumBasis;

    for (auto c : bytes)
    {
        // Exclusive-or before the multiply, the FNV-1a order; the result depends on every byte and
        // on their order.
        state ^= static_cast<unsigned char> (c);
        state *= fnvPrime;
    }

    return state;
}

std::string toHexDigits (std::uint64_t value, int numDigits)
{
    constexpr const char* digits = "0123456789abcdef";
    // Clamped to 0..16, the number of hex digits in 64 bits.
    const auto count = numDigits < 0 ? 0 : (numDigits > 16 ? 16 : numDigits);
    std::string text (static_cast<std::size_t> (count), '0');

    // Fills from the last digit backwards, four bits at a time. Example: 0x3f with 4 digits gives
    // "003f"; bits beyond the requested digits are dropped.
    for (auto i = count; --i >= 0;)
    {
        text[static_cast<std::size_t> (i)] = digits[value & 0xfu];
        value >>= 4;
    }

    return text;
}

bool parseHexDigits (std::string_view digits, std::uint64_t& value) noexcept
{
    // Sixteen digits at most, so the shift never pushes bits out of 64.
    if (digits.empty() || digits.size() > 16)
        return false;

    std::uint64_t result = 0;

    for (auto c : digits)
    {
        if (! isLowerHexDigit (c))
            return false;

        result = (result << 4) | static_cast<std::uint64_t> (hexDigitValue (c));
    }

    value = result;
    return true;
}

bool isValidProductCode (std::string_view code) noexcept
{
    return allBytesAre (code, 1, 16, isWordByte);
}

bool isValidParameterId (std::string_view id) noexcept
{
    // Printable ASCII without the space, because the space separates the id from its value on a
    // "p" line.
    return allBytesAre (id, 1, 128, [] (unsigned char c) { return c >= 0x21 && c <= 0x7e; });
}

bool isValidExtraKey (std::string_view key) noexcept
{
    return allBytesAre (key, 1, 64, [] (unsigned char c) { return c == '.' || isWordByte (c); });
}

std::string escapeExtraValue (std::string_view value)
{
    std::string escaped;
    escaped.reserve (value.size());

    for (auto c : value)
    {
        const auto byte = static_cast<unsigned char> (c);

        // Backslash, LF, CR and other control bytes are escaped, so a value never breaks its line.
        // Example: "a<LF>b" is written as a\nb and the byte 0x01 as \x01; bytes of 0x80 and above
        // pass unchanged.
        if (c == '\\')        escaped += "\\\\";
        else if (c == '\n')   escaped += "\\n";
        else if (c == '\r')   escaped += "\\r";
        else if (byte < 0x20 || byte == 0x7f)
        {
            escaped += "\\x";
            escaped += toHexDigits (byte, 2);
        }
        else
            escaped += c;
    }

    return escaped;
}

bool unescapeExtraValue (std::string_view escaped, std::string& value)
{
    std::string result;

    for (std::size_t i = 0; i < escaped.size(); ++i)
    {
        const auto c = escaped[i];

        if (c != '\\')
        {
            result += c;
            continue;
        }

        // A lone backslash at the end has no escape to complete.
        if (++i >= escaped.size())
            return false;

        const auto kind = escaped[i];

        if (kind == '\\')      result += '\\';
        else if (kind == 'n')  result += '\n';
        else if (kind == 'r')  result += '\r';
        else if (kind == 'x')
        {
            std::uint64_t byte = 0;

            // Needs both hex digits after the x; uppercase digits are refused by parseHexDigits.
            if (escaped.size() - i < 3 || ! parseHexDigits (escaped.substr (i + 1, 2), byte))
                return false;

            result += static_cast<char> (byte);
            i += 2;
        }
        else
        {
            return false;
        }

        // Checked during decoding, so an oversized value fails before it is fully built.
        if (result.size() > maxExtraValueBytes)
            return false;
    }

    if (result.size() > maxExtraValueBytes)
        return false;

    // value is only assigned on success.
    value = std::move (result);
    return true;
}

//==============================================================================
Result validatePresetName (std::string_view name, std::string& trimmedName)
{
    trimmedName.clear();

    // UTF-8 validity is checked first; the decoding loop below depends on it.
    if (! files::isValidUtf8 (name))
        return Result::fail (ResultCode::invalidName, "That name is not valid text.");

    // Only the ASCII space is trimmed; tabs and other white space count as part of the name or
    // fail the control check.
    const auto first = name.find_first_not_of (' ');

    if (first == std::string_view::npos)
        return Result::fail (ResultCode::invalidName, "A preset needs a name.");

    // Example: "  Bass  " becomes "Bass"; inner spaces are kept.
    const auto trimmed = name.substr (first, name.find_last_not_of (' ') - first + 1);

    std::size_t numCodePoints = 0;

    // The limit counts code points, not bytes; the decode call's return value advances pos to the
    // next one.
    for (std::size_t pos = 0; pos < trimmed.size(); ++numCodePoints)
    {
        char32_t codePoint = 0;
        pos += static_cast<std::size_t> (files::decodeUtf8 (trimmed, pos, codePoint));

        if (isNameControl (codePoint))
            return Result::fail (ResultCode::invalidName, "Preset names cannot contain control characters.");
    }

    // A control character is reported before the length, since it is checked first.
    if (numCodePoints > maxPresetNameCodePoints)
        return Result::fail (ResultCode::invalidName, "Preset names can be up to 64 characters.");

    // A name of dots alone, such as "." or "...", is refused.
    if (trimmed.find_first_not_of ('.') == std::string_view::npos)
        return Result::fail (ResultCode::invalidName, "Please use letters or numbers in the name.");

    trimmedName = trimmed;
    return Result::ok();
}

Result writePresetText (const PresetRecord& record, std::string& text)
{
    text.clear();

    if (! isValidProductCode (record.product))
        return Result::fail (ResultCode::invalidData, "Bad product code.");

    std::string trimmedName;

    if (auto nameResult = validatePresetName (record.name, trimmedName); ! nameResult.wasOk())
        return nameResult;

    // An untrimmed name is refused rather than trimmed here, so the stored text equals record.name
    // and the reader's trimmed-equals-stored check passes.
    if (trimmedName != record.name)
        return Result::fail (ResultCode::invalidName, "The name must be trimmed before saving.");

    if (record.parameters.size() > maxPresetParameters || record.extras.size() > maxPresetExtras)
        return Result::fail (ResultCode::limitExceeded, "Too many settings to save.");

    std::string out;
    out.reserve (64 + record.parameters.size() * 24);
    out += std::string (presetMagic) + std::to_string (presetFormatVersion) + "\n";
    out += "product " + record.product + "\n";
    out += "name " + record.name + "\n";
    out += "params " + std::to_string (record.parameters.size()) + "\n";

    for (const auto& parameter : record.parameters)
    {
        // The exact bits are stored, so the value reads back identically. Example: 1.0f is written
        // as 3f800000.
        const auto bits = std::bit_cast<std::uint32_t> (parameter.value);

        if (! isValidParameterId (parameter.id) || (bits & exponentMask) == exponentMask)
            return Result::fail (ResultCode::invalidData, "A parameter could not be saved: " + parameter.id);

        out += "p " + parameter.id + " " + toHexDigits (bits, 8) + "\n";
    }

    out += "extras " + std::to_string (record.extras.size()) + "\n";

    for (const auto& extra : record.extras)
    {
        // The limit applies to the raw value; escaping may make the written text longer.
        if (! isValidExtraKey (extra.key) || extra.value.size() > maxExtraValueBytes)
            return Result::fail (ResultCode::limitExceeded, "An extra could not be saved: " + extra.key);

        out += "x " + extra.key + " " + escapeExtraValue (extra.value) + "\n";
    }

    // The end line takes 21 bytes; keeping 32 free leaves it room whatever the text before it.
    if (out.size() + 32 > maxPresetFileBytes)
        return Result::fail (ResultCode::limitExceeded, "The preset is too large to save.");

    // The checksum covers every byte before the end line, header included.
    out += "end " + toHexDigits (presetChecksum (out), 16) + "\n";
    text = std::move (out);
    return Result::ok();
}

Result readPresetHeader (std::string_view text, std::size_t& offset,
                         std::string& productCode, std::string& name)
{
    LineReader reader (text, offset);
    std::string_view line;
    std::size_t version = 0;

    // A version of 0 is refused along with a missing or malformed first line.
    if (! reader.next (line) || line.size() < presetMagic.size() || ! startsWith (line, presetMagic)
        || ! parseDecimalField (line.substr (presetMagic.size()), version) || version < 1)
        return Result::fail (ResultCode::invalidData, "This is not a Sarvel preset.");

    // A newer version gets its own code, so it can be told apart from a damaged file.
    if (version > static_cast<std::size_t> (presetFormatVersion))
        return Result::fail (ResultCode::newerVersion, "This preset was saved by a newer version of the plugin.");

    constexpr std::string_view productPrefix = "product ";
    constexpr std::string_view namePrefix = "name ";

    if (! reader.next (line) || ! startsWith (line, productPrefix)
        || ! isValidProductCode (line.substr (productPrefix.size())))
        return damaged();

    const auto product = line.substr (productPrefix.size());
    std::string trimmed;

    if (! reader.next (line) || ! startsWith (line, namePrefix))
        return damaged();

    const auto storedName = line.substr (namePrefix.size());

    // The stored name must already be valid and trimmed, exactly as writePresetText keeps it.
    if (! validatePresetName (storedName, trimmed).wasOk() || trimmed != storedName)
        return damaged();

    productCode = product;
    name = std::move (trimmed);
    // offset moves only on success, to the line after the name.
    offset = reader.offset();
    return Result::ok();
}

Result readPresetText (std::string_view text, std::string_view expectedProductCode, PresetRecord& record)
{
    // Cleared first, so any failure leaves an empty record.
    record = {};

    if (text.size() > maxPresetFileBytes)
        return Result::fail (ResultCode::limitExceeded, "That file is too large to be a preset.");

    // The two-character view is needed because "\0\r" read as a C string would end at the NUL; a
    // CR can only appear in a file not produced by escapeExtraValue.
    if (text.find_first_of (std::string_view ("\0\r", 2)) != std::string_view::npos)
        return damaged();

    PresetRecord parsed;
    std::size_t offset = 0;

    if (auto header = readPresetHeader (text, offset, parsed.product, parsed.name); ! header.wasOk())
        return header;

    if (parsed.product != expectedProductCode)
        return Result::fail (ResultCode::wrongProduct, "This preset belongs to a different plugin.");

    LineReader reader (text, offset);
    std::string_view line, word, rest;
    std::size_t count = 0;

    if (! readCountLine (reader, "params ", maxPresetParameters, count))
        return damaged();

    parsed.parameters.reserve (count);
    // The set holds views into text, which outlives both loops, so no copies are made to detect
    // duplicates.
    std::unordered_set<std::string_view> seen;

    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint64_t bits = 0;

        // Exactly eight hex digits, one per four bits of the float; a repeated id makes the file
        // damaged.
        if (! reader.next (line) || ! splitItemLine (line, "p ", word, rest) || ! isValidParameterId (word)
            || rest.size() != 8 || ! parseHexDigits (rest, bits)
            || (bits & exponentMask) == exponentMask || ! seen.insert (word).second)
            return damaged();

        parsed.parameters.push_back ({ std::string (word), std::bit_cast<float> (static_cast<std::uint32_t> (bits)) });
    }

    if (! readCountLine (reader, "extras ", maxPresetExtras, count))
        return damaged();

    // Cleared so that parameter ids and extra keys are checked for duplicates separately.
    seen.clear();

    for (std::size_t i = 0; i < count; ++i)
    {
        PresetRecord::Extra extra;

        if (! reader.next (line) || ! splitItemLine (line, "x ", word, rest) || ! isValidExtraKey (word)
            || ! unescapeExtraValue (rest, extra.value) || ! seen.insert (word).second)
            return damaged();

        extra.key = word;
        parsed.extras.push_back (std::move (extra));
    }

    const auto endLineStart = reader.offset();
    std::uint64_t storedChecksum = 0;

    // Twenty characters is "end " plus 16 digits; the end line must be the last one, and its
    // checksum must match everything before it.
    if (! reader.next (line) || line.size() != 20 || ! startsWith (line, "end ")
        || ! parseHexDigits (line.substr (4), storedChecksum) || reader.offset() != text.size()
        || storedChecksum != presetChecksum (text.substr (0, endLineStart)))
        return damaged();

    // record receives the parsed content only after every check has passed.
    record = std::move (parsed);
    return Result::ok();
}
} // namespace sarvel::presets
