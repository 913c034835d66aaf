#include "Foundation/StandardOutput.h"

#include "Foundation/NSLog.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

// Never destroyed: another thread may still write while the process exits.
static std::mutex& s_lock = *new std::mutex;
static std::function<void(std::string_view)>& s_sink = *new std::function<void(std::string_view)>;
static std::string& s_buffer = *new std::string;
static bool s_closedAtStart = false;
static bool s_failed = false;
static bool s_ended = false;

// Before anything else runs: a standard descriptor that the process was
// started without is taken by /dev/null, so that no file the app opens lands
// on it and has output written into it. A reader that goes away turns into a
// failed write rather than a silent end.
__attribute__((constructor(101))) static void occupyStandardDescriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (descriptor == STDOUT_FILENO)
            s_closedAtStart = true;
        // The lowest free descriptor is this one: those below it are open by now.
        open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

// Called with s_lock held.
static void reportFailure(int error)
{
    s_failed = true;
    NSLog(std::string("standard output cannot be written (") + std::strerror(error)
        + "); the run's lines from here on are lost");
}

// Called with s_lock held.
static void write(std::string_view line)
{
    if (s_sink) {
        s_sink(line);
        return;
    }
    if (s_failed)
        return;
    if (s_closedAtStart)
        return reportFailure(EBADF);
    s_buffer.assign(line);
    s_buffer.push_back('\n');
    for (size_t written = 0; written < s_buffer.size();) {
        ssize_t count = ::write(STDOUT_FILENO, s_buffer.data() + written, s_buffer.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return reportFailure(count < 0 ? errno : EIO);
        written += static_cast<size_t>(count);
    }
}

void StandardOutput::writeLine(std::string_view line)
{
    std::scoped_lock locker(s_lock);
    if (!s_ended)
        write(line);
}

void StandardOutput::writeLastLine(std::string_view line)
{
    std::scoped_lock locker(s_lock);
    if (!s_ended)
        write(line);
    s_ended = true;
}

bool StandardOutput::hasFailed()
{
    std::scoped_lock locker(s_lock);
    return s_failed;
}

void StandardOutput::setSinkForTesting(std::function<void(std::string_view)> sink)
{
    std::scoped_lock locker(s_lock);
    s_sink = std::move(sink);
}
