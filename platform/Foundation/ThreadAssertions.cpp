/*
 * Records the thread that runs this file's static initialization as the main thread; in debug
 * builds, reports a wrong-thread call on standard error and aborts.
 */
#include "Foundation/ThreadAssertions.h"

#include <cstdio>
#include <cstdlib>

static const std::thread::id s_mainThread = std::this_thread::get_id();

bool isMainThread()
{
    return std::this_thread::get_id() == s_mainThread;
}

#ifndef NDEBUG
void reportWrongThread(const char* function, const char* expected)
{
    std::fprintf(stderr, "%s was called off %s\n", function, expected);
    std::abort();
}
#endif
