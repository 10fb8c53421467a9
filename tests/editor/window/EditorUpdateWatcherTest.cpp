// The window's hold on the update checker and its notice, from answers cached in the sandboxed
// shared preferences file: only a numerically newer version shows, and only an https page opens.
#include "tests/editor/window/EditorWindowRig.h"

#include "toolkit/ui/SharedSettingsFile.h"
#include "updates/Checker.h"

#include <memory>
#include <vector>

namespace
{
using namespace windowtest;
using sarvel::updates::Checker;

/** The running version with one part moved (0 the major, 1 the minor, 2 the patch) and the
    parts after it 0; or with text after it. A release changes the running version, not these. */
juce::String runningVersion (juce::String suffix = {})
{
    // Used with ".0" to get a version that is equal by number but longer as text.
    return TESSALINE_PROJECT_VERSION + suffix;
}

// If the running version were, for example, 1.4.2: movedVersion (2, -1) gives 1.4.1, movedVersion
// (0, -1, "99") gives 0.99.99, and movedVersion (1, 0, "100") gives 1.4.100. A version with fewer
// than three parts is padded with "0" first.
juce::String movedVersion (int part, int by, juce::String later = "0")
{
    auto parts = juce::StringArray::fromTokens (TESSALINE_PROJECT_VERSION, ".", "");

    while (parts.size() < 3)
        parts.add ("0");

    parts.set (part, juce::String (parts[part].getIntValue() + by));

    for (int i = part + 1; i < parts.size(); ++i)
        parts.set (i, later);

    return parts.joinIntoString (".");
}

/** The checker's cache in the shared preferences, as an earlier check left it; cleared after. */
class CachedAnswer
{
public:
    // Cleared on construction and on destruction, so no cached answer leaks in from an earlier run
    // or out to a later test.
    CachedAnswer() : settings (halvorn::ui::detail::SharedSettingsFile::getInstance()) { clear(); }
    ~CachedAnswer() { clear(); }

    void write (const juce::String& latest, const juce::String& page)
    {
        // A failed ASSERT only returns from write(); the test goes on without a cached answer.
        auto* file = settings->getUserSettings();
        ASSERT_NE (file, nullptr);
        file->setValue (key ("latest"), latest);
        file->setValue (key ("page"), page);
        // Stamped with the current time, as a check that has just run would leave it.
        file->setValue (key ("checkedAt"), juce::String (juce::Time::currentTimeMillis()));
    }

private:
    // Keys have the form "updates.<plugin code>.<name>", one set per product in the shared file.
    static juce::String key (const char* name) { return juce::String ("updates.") + TESSALINE_PLUGIN_CODE + "." + name; }

    void clear()
    {
        if (auto* file = settings->getUserSettings())
            for (const auto* name : { "latest", "page", "checkedAt" })
                file->removeValue (key (name));
    }

    // Held for the object's whole lifetime, so the file stays open until the destructor's clear
    // has run.
    std::shared_ptr<halvorn::ui::detail::SharedSettingsFile> settings;
};

struct NoticeCase
{
    const char* label;
    juce::String latest;
    const char* page;
    bool shown;
    bool opensPage;
};

void PrintTo (const NoticeCase& c, std::ostream* os) { *os << c.label; }

class WindowUpdateNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P (WindowUpdateNotice, ShowsOnlyANewerVersionAndOpensOnlyAnHttpsPage)
{
    const auto& c = GetParam();
    CachedAnswer cache;
    cache.write (c.latest, c.page);

    LumarestDelayAudioProcessor processor;
    TestWindow window (processor);
    auto& notice = window.getUpdateNotice();
    // The watcher's own state and the component's visibility must agree.
    EXPECT_EQ (WindowTestAccess::isNoticeVisible (window.getUpdateWatcher()), c.shown);
    EXPECT_EQ (notice.isVisible(), c.shown);
    // The notice sits in its slot whether it is shown or not.
    EXPECT_EQ (notice.getBounds(), window.getUpdateNoticeSlot());

    if (! c.shown)
        return;

    EXPECT_EQ (WindowTestAccess::getVersion (notice), c.latest);
    EXPECT_EQ (notice.opensPage(), c.opensPage);

    std::vector<juce::String> opened;
    // Replaced so a click records the address instead of opening a browser.
    notice.openPage = [&opened] (const juce::String& address)
    {
        opened.push_back (address);
        return true;
    };

    fake::click (notice, notice.getLocalBounds().getCentre().toFloat());
    // A click opens the cached page exactly once, and only when the case allows it to open.
    EXPECT_EQ (opened, c.opensPage ? std::vector<juce::String> { c.page } : std::vector<juce::String> {});
}

// "newer by number, older by text" is, with 1.4.2 as an example, 1.4.100: greater numerically but
// smaller as a string, so the notice must compare numbers.
INSTANTIATE_TEST_SUITE_P (Cached, WindowUpdateNotice, ::testing::Values (
    NoticeCase { "nothing known", "", "", false, false },
    NoticeCase { "an older version", movedVersion (2, -1), "https://example.com/t", false, false },
    NoticeCase { "the running version", runningVersion(), "https://example.com/t", false, false },
    NoticeCase { "the running version with a zero part", runningVersion (".0"), "https://example.com/t", false, false },
    NoticeCase { "an older major version with bigger parts", movedVersion (0, -1, "99"), "https://example.com/t", false, false },
    NoticeCase { "the next patch", movedVersion (2, 1), "https://example.com/t", true, true },
    NoticeCase { "newer by number, older by text", movedVersion (1, 0, "100"), "https://example.com/t", true, true },
    NoticeCase { "a new major version", movedVersion (0, 1), "https://example.com/t", true, true },
    NoticeCase { "a plain http page", movedVersion (1, 1), "http://example.com/t", true, false },
    NoticeCase { "a page that is no address", movedVersion (1, 1), "javascript:alert(1)", true, false },
    NoticeCase { "no page", movedVersion (1, 1), "", true, false }));

//==============================================================================
TEST (WindowUpdateWatcher, FollowsTheCheckersChangesAndHoldsItOnlyWhileOpen)
{
    CachedAnswer cache;
    // Watches the checker's lifetime without keeping it alive.
    std::weak_ptr<Checker> held;

    {
        LumarestDelayAudioProcessor processor;
        TestWindow window (processor);
        EXPECT_FALSE (window.getUpdateNotice().isVisible());

        auto checker = Checker::getShared();
        held = checker;
        EXPECT_EQ (checker->getResult().productId, TESSALINE_PLUGIN_CODE);
        EXPECT_EQ (checker->getResult().currentVersion, TESSALINE_PROJECT_VERSION);

        // A check elsewhere in the process found a newer version, then the service went back.
        cache.write (movedVersion (1, 1), "https://example.com/t");
        checker->loadCachedResult();
        // Delivers the change at once, so the window has updated its notice by the next line.
        checker->sendSynchronousChangeMessage();
        EXPECT_TRUE (window.getUpdateNotice().isVisible());
        EXPECT_EQ (WindowTestAccess::getVersion (window.getUpdateNotice()), movedVersion (1, 1));

        cache.write (runningVersion(), "https://example.com/t");
        checker->loadCachedResult();
        checker->sendSynchronousChangeMessage();
        EXPECT_FALSE (window.getUpdateNotice().isVisible());

        checker.reset();
        // The caller's reference is dropped, but the window still holds the checker.
        EXPECT_FALSE (held.expired());
    }

    // Nothing else held it: it went with the window.
    EXPECT_TRUE (held.expired());
}

TEST (WindowUpdateWatcher, TwoWindowsShareOneCheckerAndEachShowsTheNotice)
{
    CachedAnswer cache;
    cache.write (movedVersion (1, 2), "https://example.com/t");
    LumarestDelayAudioProcessor first, second;
    auto a = std::make_unique<TestWindow> (first);
    TestWindow b (second);
    EXPECT_TRUE (a->getUpdateNotice().isVisible());
    EXPECT_TRUE (b.getUpdateNotice().isVisible());

    std::weak_ptr<Checker> shared = Checker::getShared();
    a.reset();
    // The second window still holds the same checker after the first is deleted.
    EXPECT_FALSE (shared.expired());

    cache.write (movedVersion (0, -1), "https://example.com/t");
    shared.lock()->loadCachedResult();
    shared.lock()->sendSynchronousChangeMessage();
    // One change message reaches the remaining window and hides its notice.
    EXPECT_FALSE (b.getUpdateNotice().isVisible());
}

TEST (WindowUpdateWatcher, TheNoticeSitsInTheHeaderOrUnderItWhenNarrow)
{
    CachedAnswer cache;
    cache.write (movedVersion (1, 1), "https://example.com/t");
    LumarestDelayAudioProcessor processor;
    TestWindow window (processor);

    for (const auto size : { openingSize, smallestSize, largestSize })
    {
        window.setSize (size.width, size.height);

        // At most 60 frames of 12.5 ms (750 ms), stopping early once the intro is done, so the
        // notice has finished fading in.
        for (int i = 0; i < 60 && window.getIntro().mode != IntroAnimation::done; ++i)
            window.advanceFrame (12.5f);

        const auto& notice = window.getUpdateNotice();
        EXPECT_EQ (notice.getBounds(), window.getUpdateNoticeSlot());
        EXPECT_FLOAT_EQ (notice.getAlpha(), 1.0f);

        // Clear of every header button.
        for (auto which : { HeaderButton::previous, HeaderButton::next, HeaderButton::slotA, HeaderButton::slotB,
                            HeaderButton::copy, HeaderButton::undo, HeaderButton::redo, HeaderButton::bypass, HeaderButton::options })
        {
            const auto& button = window.getHeaderButton (which);

            // Hidden buttons are skipped, since a narrow window may hide some of them.
            if (button.isVisible())
            {
                EXPECT_FALSE (button.getBounds().intersects (notice.getBounds())) << button.getButtonText();
            }
        }

        // Saves a picture for each size, named after its width.
        tessaline::test::editor::render (window, "window-update-notice-" + juce::String (size.width), 1.0f);
    }
}
} // namespace
