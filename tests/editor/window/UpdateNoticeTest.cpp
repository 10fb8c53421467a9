// The update notice: which cached versions count as newer, and what a click may open.
#include "editor/window/UpdateNotice.h"

#include "tests/support/MessagePump.h"
#include "tests/support/StandInOpener.h"
#include "tests/support/UiTestFixtures.h"

#include <gtest/gtest.h>

namespace
{
// One row of the version table: the cached candidate, the running version, and whether the notice
// should treat the candidate as newer.
struct VersionCase
{
    const char* candidate;
    const char* current;
    bool newer;
};

class NewerVersion : public ::testing::TestWithParam<VersionCase> {};

// The table expects parts split on dots to compare as numbers, so "1.1.9" is older than "1.1.12".
// A missing part counts as zero, and surrounding spaces are ignored. An empty, non-numeric, empty,
// negative or overlong part on either side yields false rather than a guess.
TEST_P (NewerVersion, ComparesPartByPartAsNumbers)
{
    const auto& c = GetParam();
    EXPECT_EQ (lmr::isNewerVersion (c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

INSTANTIATE_TEST_SUITE_P (Cases, NewerVersion, ::testing::Values (
    VersionCase { "1.1.12", "1.1.12", false },
    VersionCase { "1.1.13", "1.1.12", true },
    VersionCase { "1.1.9", "1.1.12", false },     // not a text comparison
    VersionCase { "1.2", "1.1.12", true },
    VersionCase { "1.2.0.1", "1.2", true },
    VersionCase { "1.1.12.0", "1.1.12", false },  // a missing part counts as 0
    VersionCase { "2", "1.9.9", true },
    VersionCase { "0.9", "1.1.12", false },
    VersionCase { " 1.1.13 ", "1.1.12", true },
    VersionCase { "", "1.1.12", false },
    VersionCase { "1.1.x", "1.1.12", false },
    VersionCase { "1..3", "1.1.12", false },
    VersionCase { "-2", "1.1.12", false },
    VersionCase { "99999999999999999999", "1.1.12", false },
    VersionCase { "1.1.13", "not a version", false }));

// One click case: the page handed to the notice, and whether a click may open it.
struct OpenCase
{
    const char* page;
    bool opens;
};

// Prints a case as its quoted page, so a failing parameter names its page in the test output.
void PrintTo (const OpenCase& c, std::ostream* os) { *os << '"' << c.page << '"'; }

class NoticeClick : public ::testing::TestWithParam<OpenCase> {};

TEST_P (NoticeClick, OpensOnlyAnHttpsPageOfAddressCharacters)
{
    UpdateNotice notice;
    std::vector<juce::String> opened;
    // Replaces the notice's opener with a recorder, so the test sees each address a click would
    // open and nothing is started.
    notice.openPage = [&opened] (const juce::String& address) { opened.push_back (address); return true; };
    notice.setVersion ("1.2.0", GetParam().page);
    notice.setBounds (0, 0, 118, 24);

    EXPECT_EQ (notice.opensPage(), GetParam().opens);
    notice.triggerClick();
    // Pending messages are dispatched before counting, so an open posted from the click is counted
    // as well.
    tessaline::test::dispatchPendingMessages();

    // A click opens at most one page, and a refused page opens nothing at all.
    ASSERT_EQ (opened.size(), GetParam().opens ? 1u : 0u);

    if (GetParam().opens)
    {
        // The opener receives the address exactly as set.
        EXPECT_EQ (opened.front(), GetParam().page);
    }

    // The tooltip names the version whether or not the page can be opened.
    EXPECT_TRUE (notice.getTooltip().contains ("1.2.0"));
}

// Only https pages made of address characters may open. Other schemes, pages holding $, backticks
// or quotes, and the empty page are refused. Percent escapes, plus signs, queries and fragments
// pass unchanged.
INSTANTIATE_TEST_SUITE_P (Pages, NoticeClick, ::testing::Values (
    OpenCase { "https://example.com/tessaline", true },
    OpenCase { "http://example.com/tessaline", false },
    OpenCase { "file:///etc/passwd", false },
    OpenCase { "javascript:alert(1)", false },
    OpenCase { "https://example.invalid/a$(touch${IFS}FILE)b", false },
    OpenCase { "https://example.invalid/a`touch${IFS}FILE`b", false },
    OpenCase { "https://example.invalid/\";touch${IFS}FILE;\"", false },
    OpenCase { "https://example.com/t?a=%41&b=c+d#e", true },   // handed over as written, not re-encoded
    OpenCase { "", false }));

// With the notice's own opener and a stand-in for the desktop's: what a click starts.
TEST (NoticeClick, HandsThePageToTheOpenerAsOneArgumentAndRunsNoCommand)
{
    // Stands in for the desktop's opener, recording each start with its arguments and any files
    // made while it runs.
    const tessaline::test::StandInOpener opener;
    UpdateNotice notice;
    notice.setBounds (0, 0, 118, 24);

    // The refused page is clicked first, so the single start expected below also shows that it
    // started nothing.
    notice.setVersion ("1.2.0", "https://example.invalid/a$(touch${IFS}FILE)b");
    notice.triggerClick();
    tessaline::test::dispatchPendingMessages();

    const juce::String page ("https://example.com/tessaline?from=1.1.12#notes");
    notice.setVersion ("1.2.0", page);
    notice.triggerClick();
    tessaline::test::dispatchPendingMessages();

    // Exactly one start, carrying the accepted page as its only argument, query and fragment
    // included.
    EXPECT_EQ (opener.waitForStarts (1), std::vector<tessaline::test::StandInOpener::Arguments> { { page.toStdString() } });
    EXPECT_TRUE (opener.getFilesMade().empty()) << "a command ran";
}

TEST (UpdateNotice, PaintsItsVersionInItsSlot)
{
    UpdateNotice notice;
    notice.setVersion ("1.2.0", "https://example.com/tessaline");
    notice.setBounds (0, 0, 118, 24);

    const auto image = tessaline::test::ui::paint (notice, 2.0f);
    tessaline::test::ui::saveRender (image, "update-notice");
    EXPECT_GT (tessaline::test::ui::maxAlpha (image, image.getBounds()), 200);
}
} // namespace
