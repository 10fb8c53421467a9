// The header's notice that a newer version of the product exists, and the version comparison.
#include "editor/window/UpdateNotice.h"

#include "toolkit/glass/GlassLookAndFeel.h"
#include "toolkit/glass/Palette.h"
#include "toolkit/ui/AccessibleText.h"
#include "updates/WebAddress.h"

#include <optional>
#include <vector>

namespace lmr
{
namespace
{
    // Yields the dot-separated numbers of a version, or nothing if the text is blank or a part is
    // empty, longer than nine characters or not all digits: "1.2-beta" is rejected as a whole.
    // Nine digits peak at 999,999,999, far inside an int64.
    std::optional<std::vector<juce::int64>> versionParts (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return std::nullopt;

        std::vector<juce::int64> parts;

        for (const auto& part : juce::StringArray::fromTokens (trimmed, ".", {}))
        {
            // Up to nine digits per part: enough for any version, and never overflows.
            if (part.isEmpty() || part.length() > 9 || ! part.containsOnly ("0123456789"))
                return std::nullopt;

            parts.push_back (part.getLargeIntValue());
        }

        return parts;
    }
} // namespace

// Compares part by part, the shorter version padded with zeros: "1.2" against "1.2.0" is equal,
// and "1.10" against "1.9" is newer because 10 > 9. If either side does not parse the answer is
// false, so no notice appears.
bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = versionParts (candidate);
    const auto b = versionParts (current);

    if (! a.has_value() || ! b.has_value())
        return false;

    for (size_t i = 0; i < std::max (a->size(), b->size()); ++i)
    {
        const auto x = i < a->size() ? (*a)[i] : 0;
        const auto y = i < b->size() ? (*b)[i] : 0;

        if (x != y)
            return x > y;
    }

    // Every part equal: the same version is not newer.
    return false;
}
} // namespace lmr

//==============================================================================
UpdateNotice::UpdateNotice()
    : juce::Button ("Update notice")
{
    setWantsKeyboardFocus (true);
    // Runs the empty case through setVersion, so the text, tooltip and cursor are in place before
    // any version is known.
    setVersion ({}, {});
}

void UpdateNotice::setVersion (const juce::String& newVersion, const juce::String& pageUrl)
{
    version = newVersion.trim();

    // The address comes from the update service: only an https link that no shell would read
    // anything into is ever opened.
    page = sarvel::net::isAcceptableLinkAddress (pageUrl) ? pageUrl : juce::String();

    // The same sentence serves the accessible description and the tooltip, whose ending depends on
    // whether a page can be opened.
    const auto description = "version " + version + " is available";
    halvorn::ui::setAccessibleText (*this, "Update available", description);
    setTooltip ("UPDATE — " + description + (opensPage() ? "; click to open its page" : " from the Sarvel Audio website"));
    setMouseCursor (opensPage() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void UpdateNotice::clicked()
{
    // Nothing happens unless an acceptable page is held and a callback is set.
    if (opensPage() && openPage != nullptr)
    {
        // Copies: the callback may delete the notice.
        const auto open = openPage;
        const auto address = page;
        open (address);
    }
}

void UpdateNotice::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace halvorn::glass;

    auto accent = juce::Colour (palette::accent);

    // The accent follows the window's look when that look is a GlassLookAndFeel, and falls back to
    // the palette's accent otherwise.
    if (auto* glass = dynamic_cast<GlassLookAndFeel*> (&getLookAndFeel()))
        accent = juce::Colour (glass->getAccentColour());

    // The brighter fill and outline appear only when a click would open a page.
    const auto live = opensPage() && (highlighted || down);
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    const auto radius = bounds.getHeight() * 0.5f;

    g.setColour (juce::Colour (palette::bgRaised));
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (accent.withAlpha (live ? 0.22f : 0.12f));
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (accent.withAlpha (live ? 0.9f : 0.6f));
    g.drawRoundedRectangle (bounds, radius, 1.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (accent.withAlpha (0.5f));
        // The focus ring is drawn 1.5 px outside the pill, its radius grown to match.
        g.drawRoundedRectangle (bounds.expanded (1.5f), radius + 1.5f, 1.0f);
    }

    // Inset by 60 % of the pill's radius, then a 5 px dot and a 5 px gap; the text gets the rest,
    // on one line, squeezed to no less than 0.8 of its width.
    auto row = bounds.reduced (radius * 0.6f, 0.0f);
    const auto dot = 5.0f;
    g.setColour (accent);
    g.fillEllipse (row.removeFromLeft (dot).withSizeKeepingCentre (dot, dot));
    row.removeFromLeft (5.0f);

    g.setColour (juce::Colour (live ? palette::textBright : palette::text));
    g.setFont (makeFont (9.5f, true).withExtraKerningFactor (0.12f));
    g.drawFittedText ("UPDATE " + version, row.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
}
