// Replaced global allocation functions that count per thread for ScopedAllocationCounter.
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
// thread_local, so the allocations of other threads never reach these counters.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t largestAllocation = 0;

void noteAllocation (std::size_t size) noexcept
{
    // Noted before malloc, so an allocation that then fails still counts, and each call counts
    // once however often the new handler runs.
    if (! counting)
        return;

    ++allocations;

    if (size > largestAllocation)
        largestAllocation = size;
}

void* allocate (std::size_t size)
{
    noteAllocation (size);

    // A request for zero bytes still gets one byte, so that each such call returns a distinct,
    // non-null pointer.
    if (size == 0)
        size = 1;

    for (;;)
    {
        if (auto* p = std::malloc (size))
            return p;

        // A new handler may free memory, after which malloc is tried again; with none installed,
        // the failure throws.
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment; size 10 at alignment 64
    // rounds to 64, and size 0 is treated as 1, so it also gives 64.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

// These replace the global forms for the whole test program; every form below ends in free, which
// takes pointers from both malloc and aligned_alloc.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc into a null result.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace tessaline::test
{
// Saving the outer counter's state lets counters nest; count() is then the difference from
// startCount, and largest starts again at zero for this scope.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocations), outerLargest (largestAllocation), wasCounting (counting)
{
    counting = true;
    largestAllocation = 0;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
    // The outer scope's largest also covers whatever was allocated in this one.
    largestAllocation = std::max (largestAllocation, outerLargest);
}

std::size_t ScopedAllocationCounter::count() const noexcept { return allocations - startCount; }
std::size_t ScopedAllocationCounter::largest() const noexcept { return largestAllocation; }
} // namespace tessaline::test
