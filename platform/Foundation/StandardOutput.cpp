#include "Foundation/StandardOutput.h"

#include "Foundation/NSLog.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

// Past this many bytes the buffer is written even by a thread that holds its
// lines: a task that writes without end still shows its lines, in bounded memory.
static constexpr size_t bufferBound = 64 * 1024;

// Never destroyed: another thread may still write while the process exits.
static std::timed_mutex& s_lock = *new std::timed_mutex;
static std::function<void(std::string_view)>& s_sink = *new std::function<void(std::string_view)>;
static std::string& s_buffer = *new std::string;
static bool s_closedAtStart = false;
static bool s_failed = false;
static bool s_ended = false;

static thread_local bool t_holdsLines = false;
static thread_local bool t_holdsLock = false;

// Holds s_lock and notes that this thread does: a crash inside it must not wait for it.
class OutputLocker {
public:
    OutputLocker()
    {
        s_lock.lock();
        t_holdsLock = true;
    }
    ~OutputLocker()
    {
        t_holdsLock = false;
        s_lock.unlock();
    }
    OutputLocker(const OutputLocker&) = delete;
    OutputLocker& operator=(const OutputLocker&) = delete;
};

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
    s_buffer.clear();
    NSLog(std::string("standard output cannot be written (") + std::strerror(error)
        + "); the run's lines from here on are lost");
}

// Called with s_lock held.
static void writeBuffer()
{
    if (s_buffer.empty())
        return;
    if (s_closedAtStart)
        return reportFailure(EBADF);
    for (size_t written = 0; written < s_buffer.size();) {
        ssize_t count = ::write(STDOUT_FILENO, s_buffer.data() + written, s_buffer.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return reportFailure(count < 0 ? errno : EIO);
        written += static_cast<size_t>(count);
    }
    s_buffer.clear();
}

// Called with s_lock held.
static void write(std::string_view line, bool holding)
{
    if (s_sink) {
        s_sink(line);
        return;
    }
    if (s_failed)
        return;
    s_buffer.append(line);
    s_buffer.push_back('\n');
    if (!holding || s_buffer.size() > bufferBound)
        writeBuffer();
}

void StandardOutput::writeLine(std::string_view line)
{
    OutputLocker locker;
    if (!s_ended)
        write(line, t_holdsLines);
}

void StandardOutput::writeLastLine(std::string_view line)
{
    OutputLocker locker;
    if (!s_ended)
        write(line, false);
    s_ended = true;
}

void StandardOutput::flush()
{
    OutputLocker locker;
    writeBuffer();
}

void StandardOutput::flushBeforeCrash()
{
    if (t_holdsLock)
        return;
    std::unique_lock locker(s_lock, std::chrono::milliseconds(100));
    if (locker)
        writeBuffer();
}

bool StandardOutput::hasFailed()
{
    OutputLocker locker;
    return s_failed;
}

void StandardOutput::setSinkForTesting(std::function<void(std::string_view)> sink)
{
    OutputLocker locker;
    writeBuffer();
    s_sink = std::move(sink);
}

StandardOutput::HeldLines::HeldLines()
{
    t_holdsLines = true;
}

StandardOutput::HeldLines::~HeldLines()
{
    t_holdsLines = false;
    flush();
}
