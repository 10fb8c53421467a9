// Counts heap allocations made by the current thread while a counter is in scope.
#pragma once

#include <cstddef>

namespace tessaline::test
{
/** While alive, every global operator new on this thread is counted. Only the thread that
    created it is watched, so JUCE's own threads do not disturb a measurement. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t count() const noexcept;

    /** The size in bytes of the largest of them. */
    std::size_t largest() const noexcept;

private:
    std::size_t startCount, outerLargest;
    bool wasCounting;
};
} // namespace tessaline::test
