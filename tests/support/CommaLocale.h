// A test fixture that runs its test in a locale that writes a decimal comma, as a host may switch
// the process to, and skips the test where no such locale is installed.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace tessaline::test
{
class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::setlocale (LC_ALL, nullptr);

        for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "German_Germany.1252" })
            if (std::setlocale (LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',')
                return;

        std::setlocale (LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }

    void TearDown() override { std::setlocale (LC_ALL, previous.c_str()); }

private:
    std::string previous;
};
} // namespace tessaline::test
