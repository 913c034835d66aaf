// A library loaded ahead of a program (LD_PRELOAD) that counts its heap
// allocations on every thread: each call of malloc, calloc, realloc,
// aligned_alloc, posix_memalign and memalign, passed on to the C library's
// own. At exit the count is written, as a decimal number, to the file that
// the environment variable TOLMAREN_MALLOC_COUNT_FILE names.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

static std::atomic<unsigned long long> s_allocations { 0 };

static void count()
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
}

extern "C" void* malloc(size_t size) noexcept
{
    count();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t elements, size_t size) noexcept
{
    count();
    return __libc_calloc(elements, size);
}

extern "C" void* realloc(void* memory, size_t size) noexcept
{
    count();
    return __libc_realloc(memory, size);
}

extern "C" void* memalign(size_t alignment, size_t size) noexcept
{
    count();
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    count();
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** memory, size_t alignment, size_t size) noexcept
{
    count();
    if (!alignment || (alignment & (alignment - 1)) || alignment % sizeof(void*))
        return EINVAL;
    void* allocated = __libc_memalign(alignment, size);
    if (!allocated)
        return ENOMEM;
    *memory = allocated;
    return 0;
}

// Runs after the program's own exit handlers, since the library was loaded first.
__attribute__((destructor)) static void writeCount()
{
    const char* path = std::getenv("TOLMAREN_MALLOC_COUNT_FILE");
    if (!path)
        return;
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    char text[32];
    int length = std::snprintf(text, sizeof text, "%llu\n", s_allocations.load());
    if (length > 0 && write(file, text, static_cast<size_t>(length)) != length)
        std::fputs("malloc counter: the count could not be written\n", stderr);
    close(file);
}
