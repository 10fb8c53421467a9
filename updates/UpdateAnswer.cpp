// What the update service's answer must look like before any of it is believed.
#include "updates/UpdateAnswer.h"

namespace sarvel::updates
{
// Counts opening brackets outside strings as they come and stops at the first one that goes past
// maxDepth, so a long, deep answer is rejected without being read to its end.
bool isNestedDeeperThan (const juce::String& json, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Inside a string a backslash makes the next character plain, so in "a\"[[" the escaped
        // quote does not end the string and the brackets add nothing to the depth.
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;

            continue;
        }

        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            // Kept at zero so stray closers bank nothing: for "]]][" the depth is 1, not -2.
            depth = juce::jmax (0, depth - 1);
        }
    }

    return false;
}

bool looksLikeVersion (const juce::String& text)
{
    // groups counts the dots seen plus one. Trace "1..2": the second dot finds digitsInGroup at 0
    // and fails. "1.2." also fails, at the end, with no digit in its last group.
    int groups = 1, digitsInGroup = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '.')
        {
            if (digitsInGroup == 0 || ++groups > 4)
                return false;

            digitsInGroup = 0;
        }
        else if (c >= '0' && c <= '9')
        {
            if (++digitsInGroup > 4)
                return false;
        }
        else
        {
            return false;
        }
    }

    return digitsInGroup > 0;
}

juce::String getStringMember (const juce::var& object, const juce::Identifier& name)
{
    const auto& value = object.getProperty (name, {});
    return value.isString() ? value.toString() : juce::String();
}

juce::String getVersionMember (const juce::var& object, const juce::Identifier& name)
{
    const auto& value = object.getProperty (name, {});

    // A number is turned into text by var::toString (2 gives "2"). A missing member, a boolean, an
    // object or an array gives empty.
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
        return value.toString();

    return {};
}
} // namespace sarvel::updates
