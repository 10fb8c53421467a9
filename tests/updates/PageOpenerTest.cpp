// Opening the update service's page: the address reaches the desktop's opener as one argument, through no shell, or not at all.
#include "updates/PageOpener.h"

#include "tests/support/StandInOpener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>

namespace
{
using tessaline::test::StandInOpener;

struct PageCase
{
    const char* label;
    const char* address;
    bool opened;   // false: refused before anything is started
};

void PrintTo (const PageCase& c, std::ostream* os) { *os << c.label; }

class OpeningAPage : public ::testing::TestWithParam<PageCase> {};

TEST_P (OpeningAPage, StartsNoCommandAndHandsTheAddressOverWholeOrNotAtAll)
{
    const auto& c = GetParam();
    const StandInOpener opener;
    const auto address = juce::String::fromUTF8 (c.address);

    const auto started = sarvel::updates::openPageInBrowser (address);
    EXPECT_EQ (started, c.opened);

    const auto starts = started ? opener.waitForStarts (1) : opener.getStarts();
    EXPECT_EQ (starts, c.opened ? std::vector<StandInOpener::Arguments> { { c.address } } : std::vector<StandInOpener::Arguments> {});

    // The opener was started detached: nothing is left for this process to wait for or reap.
    errno = 0;
    EXPECT_EQ (::waitpid (-1, nullptr, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);

    // Whatever was started anyway has ended once its children are reaped.
    while (::waitpid (-1, nullptr, 0) > 0)
    {
    }

    EXPECT_TRUE (opener.getFilesMade().empty()) << "a command ran";
}

INSTANTIATE_TEST_SUITE_P (Addresses, OpeningAPage, ::testing::Values (
    PageCase { "Plain", "https://example.com/tessaline/1.2.0?from=1.1.12#notes", true },
    PageCase { "EveryAddressCharacter", "https://example.com:8443/a-b.c_d~e/f?g=h&i=j;k,l+m*n(o)p'q!r@s[t]#u:v%20w", true },
    // Harmless inside double quotes, or in a list of arguments, but not if a shell split the text.
    PageCase { "SemicolonsAndSingleQuotes", "https://example.invalid/a';touch;'b", true },
    PageCase { "AmpersandsAndParentheses", "https://example.invalid/(a)&touch&b", true },
    PageCase { "EscapedDollarAndBlank", "https://example.invalid/a%24(touch%20FILE)b", true },
    PageCase { "CommandSubstitution", "https://example.invalid/a$(touch${IFS}FILE)b", false },
    PageCase { "Backquotes", "https://example.invalid/a`touch${IFS}FILE`b", false },
    PageCase { "DoubleQuoteEndsTheQuoting", "https://example.invalid/\";touch${IFS}FILE;\"", false },
    PageCase { "Variable", "https://example.invalid/$HOME", false },
    PageCase { "Backslash", "https://example.invalid/\\\";touch${IFS}FILE;\\\"", false },
    PageCase { "Redirection", "https://example.invalid/a>FILE", false },
    PageCase { "Pipe", "https://example.invalid/a|touch${IFS}FILE", false },
    PageCase { "Blank", "https://example.invalid/a touch FILE", false },
    PageCase { "LineBreak", "https://example.invalid/a\ntouch FILE", false },
    PageCase { "PlainHttp", "http://example.invalid/tessaline", false },
    PageCase { "Option", "--help", false },
    PageCase { "LocalFile", "file:///etc/passwd", false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST (OpeningAPage, NeverTakesTheOpenerFromARelativeFolderOfPath)
{
    // The stand-in lies at ../bin from the working folder: found that way, the working folder
    // would decide what runs.
    const StandInOpener opener;
    const tessaline::test::ScopedEnvironmentVariable path ("PATH", "../bin:bin");
    EXPECT_FALSE (sarvel::updates::openPageInBrowser ("https://example.com/tessaline"));
    EXPECT_TRUE (opener.getStarts().empty());
}
} // namespace
