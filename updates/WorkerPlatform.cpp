// The few things the update check asks of the operating system: its platform word, the worker's priority and name.
#include "updates/WorkerPlatform.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>
#elif JUCE_LINUX || JUCE_BSD
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace sarvel::updates
{
const char* getPlatformWord() noexcept
{
   #if JUCE_WINDOWS
    return "win";
   #elif JUCE_LINUX
    return "linux";
   #else
    #error "The update service knows no word for this platform"
   #endif
}

void setLowestPriorityForThisThread() noexcept
{
   #if JUCE_WINDOWS
    ::SetThreadPriority (::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
   #elif JUCE_LINUX
    // Linux keeps a nice value per thread: given a thread id, PRIO_PROCESS changes that thread
    // alone. Raising one's own nice value needs no privilege, so this cannot fail for want of one.
    ::setpriority (PRIO_PROCESS, (id_t) ::syscall (SYS_gettid), 19);
   #endif
}

void setThisThreadName (const char* name) noexcept
{
    try
    {
        juce::String threadName (name);

       #if JUCE_LINUX || JUCE_BSD
        // The kernel keeps 15 bytes of a thread's name and refuses a longer one outright.
        threadName = juce::String::fromUTF8 (threadName.toRawUTF8(), juce::jmin (15, (int) threadName.getNumBytesAsUTF8()));
       #endif

        juce::Thread::setCurrentThreadName (threadName);
    }
    catch (...)
    {
    }
}
} // namespace sarvel::updates
