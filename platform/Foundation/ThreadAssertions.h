#pragma once

#include <thread>

// Whether the caller runs on the main thread: the one that loaded the program
// and runs the application loop.
bool isMainThread();

// Thread affinity, checked in debug builds: each check names the thread it
// expected. ASSERT_ON_QUEUE takes anything that knows whether it is current
// and has a label (a dispatch queue, the script thread).
#ifdef NDEBUG
#define ASSERT_MAIN_THREAD() ((void)0)
#define ASSERT_ON_QUEUE(queue) ((void)0)
#define ASSERT_ON_THREAD(threadId, name) ((void)0)
#else
[[noreturn]] void reportWrongThread(const char* function, const char* expected);
#define ASSERT_MAIN_THREAD() (isMainThread() ? (void)0 : reportWrongThread(__func__, "the main thread"))
#define ASSERT_ON_QUEUE(queue)                                                                               \
    ((queue).isCurrent() ? (void)0 : reportWrongThread(__func__, (queue).label().c_str()))
#define ASSERT_ON_THREAD(threadId, name)                                                                     \
    (std::this_thread::get_id() == (threadId) ? (void)0 : reportWrongThread(__func__, name))
#endif
