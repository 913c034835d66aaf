#include "Foundation/NSLog.h"

#include "Foundation/ControlCharacters.h"

#include <cstdio>
#include <mutex>

namespace {

struct SystemLog {
    std::mutex lock;
    LogSink sink;
};

}

// Never destroyed: another thread may still log while the process exits.
static SystemLog& systemLog()
{
    static auto& log = *new SystemLog;
    return log;
}

void NSLog(std::string_view message)
{
    // One call is one line: whatever outside text the message quotes.
    auto line = escapeControlCharacters(message);
    line.push_back('\n');
    auto& log = systemLog();
    std::scoped_lock locker(log.lock);
    if (log.sink) {
        log.sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void setLogSinkForTesting(LogSink sink)
{
    auto& log = systemLog();
    std::scoped_lock locker(log.lock);
    log.sink = std::move(sink);
}
