#include "Foundation/StandardOutput.h"

#include <cstdio>
#include <mutex>

// Never destroyed: another thread may still write while the process exits.
static std::mutex& s_lock = *new std::mutex;
static std::function<void(std::string_view)>& s_sink = *new std::function<void(std::string_view)>;

void StandardOutput::writeLine(std::string_view line)
{
    std::scoped_lock locker(s_lock);
    if (s_sink) {
        s_sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void StandardOutput::setSink(std::function<void(std::string_view)> sink)
{
    std::scoped_lock locker(s_lock);
    s_sink = std::move(sink);
}
