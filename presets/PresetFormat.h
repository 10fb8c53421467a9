// The text format of user preset files: name rules, writer, header and full reader, checksum.
#pragma once

#include "presets/PresetRecord.h"
#include "presets/PresetResult.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/*  Pure functions of their inputs, safe on any thread. A file is a sequence of LF-terminated lines:

        SARVEL-PRESET 1
        product <code>
        name <name>
        params <N>          followed by N lines "p <id> <8 hex digits of the float's bits>"
        extras <M>          followed by M lines "x <key> <escaped value>"
        end <16 hex digits of the checksum of every byte before this line>
*/
namespace sarvel::presets
{
inline constexpr std::string_view presetMagic = "SARVEL-PRESET ";   // what every preset file begins with
inline constexpr int presetFormatVersion = 1;
inline constexpr std::size_t maxPresetFileBytes = 1048576;
inline constexpr std::size_t maxPresetParameters = 4096;
inline constexpr std::size_t maxPresetExtras = 16;
inline constexpr std::size_t maxExtraValueBytes = 524288;
inline constexpr std::size_t maxPresetNameCodePoints = 64;

/** Offset basis of the checksum and of the file-name hash. Changing it invalidates every file. */
inline constexpr std::uint64_t presetChecksumBasis = 0x5356505245534554ull;

/** Checks a preset name; on success trimmedName receives it without surrounding spaces. */
Result validatePresetName (std::string_view name, std::string& trimmedName);

/** Serialises a record; text receives the whole file only on success. */
Result writePresetText (const PresetRecord& record, std::string& text);

/** Parses the magic, product and name lines from offset; on success offset stands after the
    name line. Works on a whole file or on its first bytes. Does not compare the product. */
Result readPresetHeader (std::string_view text, std::size_t& offset,
                         std::string& productCode, std::string& name);

/** Parses and checks a whole file; record receives the preset only on success. */
Result readPresetText (std::string_view text, std::string_view expectedProductCode, PresetRecord& record);

/** 64-bit FNV-1a from presetChecksumBasis. */
std::uint64_t presetChecksum (std::string_view bytes) noexcept;

/** The low 4 * numDigits bits as lower-case hex, most significant first (numDigits 0..16). */
std::string toHexDigits (std::uint64_t value, int numDigits);

/** True for 1 to 16 lower-case hex digits; upper-case digits are not hex digits here. */
bool parseHexDigits (std::string_view digits, std::uint64_t& value) noexcept;

bool isValidProductCode (std::string_view code) noexcept;
bool isValidParameterId (std::string_view id) noexcept;
bool isValidExtraKey (std::string_view key) noexcept;

std::string escapeExtraValue (std::string_view value);

/** Reverses escapeExtraValue; false for a bad escape or a result over maxExtraValueBytes. */
bool unescapeExtraValue (std::string_view escaped, std::string& value);
} // namespace sarvel::presets
