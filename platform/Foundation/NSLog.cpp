#include "Foundation/NSLog.h"

#include <cstdio>
#include <mutex>

void NSLog(std::string_view message)
{
    // Never destroyed: another thread may still log while the process exits.
    static auto& lock = *new std::mutex;
    std::scoped_lock locker(lock);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
