// The update worker's place on the machine: the lowest priority for its own thread and no other.
#include "updates/WorkerPlatform.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
int niceValueOfThisThread()
{
    return ::getpriority (PRIO_PROCESS, (id_t) ::syscall (SYS_gettid));
}

TEST (WorkerPlatform, LowestPriorityIsTakenByTheCallingThreadAlone)
{
    const auto before = niceValueOfThisThread();
    int worker = 0;

    std::thread ([&worker]
    {
        sarvel::updates::setLowestPriorityForThisThread();
        worker = niceValueOfThisThread();
    }).join();

    EXPECT_EQ (worker, 19);
    EXPECT_EQ (niceValueOfThisThread(), before);
}
} // namespace
