// How long a test waits for a call that may be waiting for something the test holds.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace tessaline::test
{
/** While it lives, the call under test may wait for something the test holds (a lock, a server,
    a program). If end() has not come when the patience runs out, letGo runs, on a thread of its
    own, so that the call and the test can end; end() then says the call waited. */
class Patience
{
public:
    Patience (std::chrono::milliseconds patience, std::function<void()> letGo)
        : keeper ([this, patience, letGo = std::move (letGo), endedNow = ended.get_future()]
          {
              if (endedNow.wait_for (patience) == std::future_status::ready)
                  return;

              ranOut = true;
              letGo();
          })
    {
    }

    ~Patience() { end(); }

    Patience (const Patience&) = delete;
    Patience& operator= (const Patience&) = delete;

    /** True when it came before the patience ran out. */
    bool end()
    {
        const auto inTime = ! ranOut.load();

        if (keeper.joinable())
        {
            ended.set_value();
            keeper.join();
        }

        return inTime;
    }

private:
    std::promise<void> ended;
    std::atomic<bool> ranOut { false };
    std::thread keeper;
};
} // namespace tessaline::test
