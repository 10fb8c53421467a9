// Reading the update service's answer: which members count, what a version looks like, how deep an answer may nest.
#include "updates/Checker.h"
#include "updates/UpdateAnswer.h"

#include <gtest/gtest.h>

namespace
{
using sarvel::updates::Checker;

struct VersionCase
{
    const char* text;
    bool isVersion;
};

void PrintTo (const VersionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class VersionShape : public ::testing::TestWithParam<VersionCase> {};

TEST_P (VersionShape, IsOneToFourGroupsOfOneToFourDigits)
{
    EXPECT_EQ (sarvel::updates::looksLikeVersion (GetParam().text), GetParam().isVersion);
}

INSTANTIATE_TEST_SUITE_P (Texts, VersionShape, ::testing::Values (
    VersionCase { "2", true },
    VersionCase { "1.2.0", true },
    VersionCase { "9999.0.0.1234", true },
    VersionCase { "", false },
    VersionCase { "1.2.3.4.5", false },
    VersionCase { "12345", false },
    VersionCase { "1..2", false },
    VersionCase { ".1", false },
    VersionCase { "1.", false },
    VersionCase { "-1", false },
    VersionCase { "1.2.0-beta", false },
    VersionCase { "v1.2", false },
    VersionCase { "1.2 ", false },
    VersionCase { "Object 0x55d0c0ffee00", false }));

struct NestingCase
{
    std::string json;
    bool tooDeep;
};

class Nesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P (Nesting, CountsOpenArraysAndObjectsOutsideStrings)
{
    EXPECT_EQ (sarvel::updates::isNestedDeeperThan (GetParam().json, 3), GetParam().tooDeep);
}

INSTANTIATE_TEST_SUITE_P (Texts, Nesting, ::testing::Values (
    NestingCase { R"({"a":[[1]]})", false },
    NestingCase { R"({"a":[[[1]]]})", true },
    NestingCase { R"({"a":[1],"b":[2],"c":[[3]],"d":{"e":{}}})", false },
    NestingCase { R"({"a":"[[[[[[","b":"\"[[[["})", false },
    NestingCase { R"({"a":"\\","b":[[[1]]]})", true },
    NestingCase { "]]]]{[[[", true },   // stray closers buy no extra depth
    NestingCase { "[[[[", true }));

struct AnswerCase
{
    const char* label;
    const char* body;
    const char* latest;
    const char* page = "";
    const char* download = "";
};

void PrintTo (const AnswerCase& c, std::ostream* os) { *os << c.label; }

class Answer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P (Answer, KeepsOnlyMembersOfTheRightKindAndShape)
{
    const auto& c = GetParam();
    const auto result = Checker::parseResponse (juce::String::fromUTF8 (c.body), "Tsd1", "1.1.12");

    EXPECT_EQ (result.productId, "Tsd1");
    EXPECT_EQ (result.currentVersion, "1.1.12");
    EXPECT_EQ (result.latestVersion, c.latest);
    EXPECT_EQ (result.pageUrl, c.page);
    EXPECT_EQ (result.downloadUrl, c.download);
    EXPECT_EQ (result.checkedAtMs, 0);
}

INSTANTIATE_TEST_SUITE_P (Bodies, Answer, ::testing::Values (
    AnswerCase { "LatestWinsOverTheFallbacks", R"({"latest":"1.3","linuxVersion":"1.2","version":"1.1"})", "1.3" },
    AnswerCase { "BlankLatestFallsBack", R"({"latest":"   ","version":"1.1"})", "1.1" },
    AnswerCase { "ABadLatestIsNotReplacedByAFallback", R"({"latest":"soon","version":"1.1"})", "" },
    AnswerCase { "DecimalNumber", R"({"latest":1.5})", "1.5" },
    AnswerCase { "NegativeNumber", R"({"latest":-1})", "" },
    AnswerCase { "Boolean", R"({"latest":true})", "" },
    AnswerCase { "ArrayVersion", R"({"latest":["1.2"]})", "" },
    AnswerCase { "NullVersion", R"({"latest":null,"version":"1.1"})", "1.1" },
    AnswerCase { "PageAsANumber", R"({"latest":"1.2","page":12})", "1.2" },
    AnswerCase { "PageAsAnObject", R"({"latest":"1.2","page":{"url":"https://example.com/p"}})", "1.2" },
    AnswerCase { "PlainHttpPage", R"({"latest":"1.2","page":"http://example.com/p"})", "1.2" },
    AnswerCase { "ScriptPage", R"json({"latest":"1.2","page":"javascript:alert(1)"})json", "1.2" },
    AnswerCase { "DownloadForThisPlatform", R"({"latest":"1.2","download":{"win":"https://example.com/t.exe","linux":" https://example.com/t.tar.gz "}})",
                 "1.2", "", "https://example.com/t.tar.gz" },
    AnswerCase { "DownloadOnlyForAnotherPlatform", R"({"latest":"1.2","download":{"win":"https://example.com/t.exe"}})", "1.2" },
    AnswerCase { "DownloadMemberNotAString", R"({"latest":"1.2","download":{"linux":{"url":"https://example.com/t"}}})", "1.2" },
    AnswerCase { "TopLevelString", R"("1.2.0")", "" },
    AnswerCase { "NotJson", "<html>latest 1.2</html>", "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });
} // namespace
