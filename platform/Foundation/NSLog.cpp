#include "Foundation/NSLog.h"

#include "Foundation/ControlCharacters.h"

#include <cstdio>
#include <mutex>

void NSLog(std::string_view message)
{
    // One call is one line: whatever outside text the message quotes.
    auto line = escapeControlCharacters(message);
    // Never destroyed: another thread may still log while the process exits.
    static auto& lock = *new std::mutex;
    std::scoped_lock locker(lock);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
