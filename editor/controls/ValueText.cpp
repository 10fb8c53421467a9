// The product's value texts: tidy display numbers, and typed texts read in each parameter's unit.
#include "editor/controls/ValueText.h"

#include "toolkit/ui/controls/ParameterValueEntry.h"

#include <cmath>
#include <cstring>

namespace lmrui
{
namespace
{
/** The number before an optional unit, scaled by the first unit that the text ends with. */
struct UnitForm
{
    const char* unit;
    float factor;
};

// Takes the first unit in array order whose text ends the input, ignoring case, so a longer unit
// must come before a shorter one it ends with. "2kHz" also ends with "Hz", so "kHz" comes first
// and gives 2 * 1000 = 2000.
template <size_t n>
std::optional<float> parseWithUnits (const juce::String& text, const UnitForm (&forms)[n])
{
    auto number = text;
    auto factor = 1.0f;

    for (const auto& form : forms)
    {
        if (text.endsWithIgnoreCase (form.unit))
        {
            number = text.dropLastCharacters ((int) std::strlen (form.unit));
            factor = form.factor;
            break;
        }
    }

    // With no matching unit the text is parsed whole with factor 1, so "440" reads as 440.
    if (const auto value = halvorn::ui::parseNumberWithSuffix (number, {}))
        return *value * factor;

    return std::nullopt;
}

std::optional<float> readPan (const juce::String& text)
{
    if (text.equalsIgnoreCase ("c"))
        return 0.0f;

    // "L30" gives -30 and "R30%" gives 30. A negative amount after the letter is rejected, so only
    // the letter sets the side. Text without a letter falls through to a signed percentage.
    if (text.startsWithIgnoreCase ("l") || text.startsWithIgnoreCase ("r"))
    {
        const auto amount = halvorn::ui::parseNumberWithSuffix (text.substring (1), "%");

        if (! amount.has_value() || *amount < 0.0f)
            return std::nullopt;

        return text.startsWithIgnoreCase ("l") ? -*amount : *amount;
    }

    return halvorn::ui::parseNumberWithSuffix (text, "%");
}

std::optional<float> readValue (const juce::String& id, const juce::String& text)
{
    // engine ids carry an "a_" or "b_" prefix and are told by their ending, global ids by equality
    if (id.endsWith ("filterFreq"))
    {
        static constexpr UnitForm hertz[] { { "kHz", 1000.0f }, { "k", 1000.0f }, { "Hz", 1.0f } };
        return parseWithUnits (text, hertz);
    }

    if (id.endsWith ("time") || id == "nudge" || id == "duckAttack" || id == "duckRelease")
    {
        // "0.5s" loses its "s" and is scaled by 1000 to 500 ms, while "250ms" matches "ms" first
        // and stays 250.
        static constexpr UnitForm milliseconds[] { { "ms", 1.0f }, { "s", 1000.0f } };
        return parseWithUnits (text, milliseconds);
    }

    // "off" reads as 0 semitones; anything else is a number with an optional "st".
    if (id.endsWith ("pitch"))
        return text.equalsIgnoreCase ("off") ? std::optional<float> (0.0f) : halvorn::ui::parseNumberWithSuffix (text, "st");

    if (id.endsWith ("pan"))
        return readPan (text);

    if (id.endsWith ("level") || id == "outTrim")
        return halvorn::ui::parseNumberWithSuffix (text, "dB");

    // Every id not matched above reads as a percentage.
    return halvorn::ui::parseNumberWithSuffix (text, "%");
}
} // namespace

juce::String tidyNumberText (const juce::String& text)
{
    // For "-0.500 ms", number is "-0.500" and rest is " ms", so the result is "-0.5 ms".
    auto number = text.initialSectionContainingOnly ("+-0123456789.");
    const auto rest = text.substring (number.length());

    // Zeros are trimmed only after a decimal point, so "2000" keeps its zeros.
    if (number.containsChar ('.'))
    {
        while (number.endsWithChar ('0'))
            number = number.dropLastCharacters (1);

        if (number.endsWithChar ('.'))
            number = number.dropLastCharacters (1);
    }

    // Catches a negative zero left by trimming: "-0.000" becomes "-0", then "0".
    if (number == "-0")
        number = "0";

    return number + rest;
}

std::optional<float> valueFromDisplayText (const juce::String& parameterId, const juce::String& text)
{
    // Trimmed first so that surrounding spaces do not stop a unit from matching the text's end.
    const auto value = readValue (parameterId, text.trim());

    // Drops infinities and NaN that a parse could produce.
    if (value.has_value() && std::isfinite (*value))
        return value;

    return std::nullopt;
}
} // namespace lmrui
