// What the update checker's tests share: a loopback server, controlled clocks, the sandboxed preferences file.
#pragma once

#include "LoopbackHttpServer.h"

#include "tests/support/MessagePump.h"
#include "tests/support/SettingsSandbox.h"
#include "toolkit/ui/SharedSettingsFile.h"
#include "updates/Checker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaline::test
{
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** Waits for a started check to record its outcome; false only if it never does. */
inline bool waitUntilIdle (const sarvel::updates::Checker& checker)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (1);

    while (checker.isRunning())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

inline std::string validAnswer (const char* latest = "1.2.0")
{
    return std::string (R"({"latest":")") + latest + R"(","page":"https://example.com/tessaline"})";
}

/** 37,666 header lines of distinct names, 294 KiB: a head just under libcurl's 300 KiB limit. */
inline std::vector<std::pair<std::string, std::string>> floodOfHeaderLines()
{
    const std::string symbols = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::pair<std::string, std::string>> lines;

    for (size_t i = 0; i < 37666; ++i)
        lines.push_back ({ { symbols[i / 1296], symbols[i / 36 % 36], symbols[i % 36] }, "1" });

    return lines;
}

/** The preferences file as another process would write it. */
inline void writeSettingsOnDisk (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::PropertiesFile file (getSandboxSettingsFile(), halvorn::ui::detail::SharedSettingsFile::makeOptions());

    for (const auto& [key, value] : values)
        file.setValue (key, value);

    ASSERT_TRUE (file.save());
}

inline std::optional<std::string> readSettingOnDisk (const char* key)
{
    juce::PropertiesFile file (getSandboxSettingsFile(), halvorn::ui::detail::SharedSettingsFile::makeOptions());

    if (! file.containsKey (key))
        return std::nullopt;

    return file.getValue (key).toStdString();
}

class CheckerFixture : public ::testing::Test
{
protected:
    static constexpr const char* updatePath = "/api/updates";

    void SetUp() override
    {
        ASSERT_TRUE (getSandboxHome().isDirectory());
        getSandboxSettingsFile().deleteFile();

        // Each test starts as a new process would, without the back-off of another test's failures.
        sarvel::updates::Checker::forgetBackoff();
    }

    void TearDown() override
    {
        dispatchPendingMessages();
        getSandboxSettingsFile().deleteFile();
    }

    /** Clocks that move only when the test moves them, no jitter, no time limit of the HTTP
        library's own, and a watchdog that only a broken test ever meets. */
    sarvel::updates::Checker::Timing makeTiming()
    {
        sarvel::updates::Checker::Timing timing;
        timing.steadyNowMs = [this] { return steadyNowMs.load(); };
        timing.wallNowMs = [this] { return wallNowMs.load(); };
        timing.jitterMs = [] (int) { return 0; };
        timing.connectionTimeoutMs = 0;
        timing.watchdogTimeoutMs = 60000;
        return timing;
    }

    std::shared_ptr<sarvel::updates::Checker> makeChecker (const juce::String& productId = "Tsd1",
                                                           const juce::String& version = "1.1.12",
                                                           std::optional<juce::String> endpoint = std::nullopt)
    {
        auto checker = std::make_shared<sarvel::updates::Checker>();
        checker->configure (productId, version, endpoint.value_or (juce::String (server.address (updatePath))));
        checker->setTiming (makeTiming());
        checker->loadCachedResult();
        return checker;
    }

    /** Starts a check, waits for its end and delivers its change message, if any. */
    static bool runOneCheck (sarvel::updates::Checker& checker)
    {
        if (! checker.startIfDue())
            return false;

        const auto ended = waitUntilIdle (checker);
        dispatchPendingMessages();
        return ended;
    }

    // The test's own switch and the proxy settings of the machine never decide where requests go.
    ScopedEnvironmentVariable noCheckSwitch { "SARVEL_NO_UPDATE_CHECK", nullptr };
    ScopedEnvironmentVariable noProxy { "no_proxy", "127.0.0.1,localhost" };
    ScopedEnvironmentVariable noProxyUpper { "NO_PROXY", "127.0.0.1,localhost" };

    std::atomic<juce::int64> steadyNowMs { 5000000 };
    std::atomic<juce::int64> wallNowMs { 1700000000000 };
    LoopbackHttpServer server;
};
} // namespace tessaline::test
