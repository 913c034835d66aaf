/*
 * Replaces the global operators new and delete so that each allocation through new raises one
 * atomic counter, which heapAllocationCount reads. This covers plain, array, aligned and nothrow
 * forms alike. Memory comes from malloc or posix_memalign and goes back through free. The counter
 * counts calls, not bytes, and deletes never lower it.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// Relaxed ordering is enough because only the total matters and no other memory is ordered by it.
static std::atomic<uint64_t> s_allocations { 0 };

uint64_t heapAllocationCount()
{
    // Increments still in progress on other threads may not be seen yet.
    return s_allocations.load(std::memory_order_relaxed);
}

static void* allocate(std::size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request becomes one byte, because new must return a distinct non-null pointer
    // while malloc(0) may return null, which would read as failure.
    return std::malloc(size ? size : 1);
}

static void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    void* memory = nullptr;
    // posix_memalign wants a power of two that is a multiple of sizeof(void*), so smaller
    // alignments are raised; on a 64-bit target, 4 becomes 8. A nonzero result means failure,
    // which has already been counted.
    if (posix_memalign(
            &memory, std::max(static_cast<std::size_t>(alignment), sizeof(void*)), size ? size : 1))
        return nullptr;
    return memory;
}

static void* allocateOrThrow(std::size_t size)
{
    // The throwing forms turn null into bad_alloc, and the nothrow forms return null directly.
    if (void* memory = allocate(size))
        return memory;
    throw std::bad_alloc();
}

static void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = allocateAligned(size, alignment))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

// free suits memory from both malloc and posix_memalign, so the size and alignment arguments are
// ignored.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
