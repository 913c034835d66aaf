/*
 * Starts a program with posix_spawn, giving it a pipe on standard input and, when set up, pipes on
 * output and error, and keeps only the parent's ends. Output is taken either line by line, through
 * readLine and readMore, which buffer an unfinished line and stamp each complete one with its
 * arrival time, or all at once through exchange, which polls writing and reading together. Both
 * read the same output descriptor, and exchange does not see lines readLine has already buffered.
 * wait reaps the process and marks it ended; the destructor kills and reaps one that was not.
 */
#include "support/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

// Wraps the current errno, so it must be called right after the failing call, before anything else
// can change errno.
static std::system_error systemError(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

// Our environment with `changes` ("NAME=value") added or put in place of ours.
static std::vector<std::string> environmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view ours = *entry;
        // The name keeps its '=', so "PATH=" does not match "PATHS=..."; an entry with no '='
        // gives npos + 1, which wraps to 0, an empty name that every change starts with, so such
        // an entry is dropped whenever changes is non-empty.
        auto name = ours.substr(0, ours.find('=') + 1);
        bool replaced = std::any_of(changes.begin(), changes.end(),
            [&](const std::string& change) { return change.starts_with(name); });
        if (!replaced)
            entries.emplace_back(ours);
    }
    // Changes go last, so a name we lack is added, and duplicates within changes all stay.
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

// The pointers that exec wants: each of `words`, then a null.
static std::vector<char*> nullTerminated(std::vector<std::string>& words)
{
    // The pointers aim into the strings of `words`, so it must outlive them and stay unchanged
    // meanwhile.
    std::vector<char*> pointers;
    for (auto& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const ChildProcessSetup& setup)
{
    // A process that ends while we still write to it must not end us too.
    std::signal(SIGPIPE, SIG_IGN);

    // Output and errors start at -1 so the close loop after the spawn skips the pipes never made.
    int input[2];
    int output[2] { -1, -1 };
    int errors[2] { -1, -1 };
    bool outputIsPipe = setup.output == ChildOutput::Read || setup.output == ChildOutput::ReaderGone;
    // O_CLOEXEC keeps our ends out of the child; the dup2 actions give the child copies without
    // that flag.
    if (pipe2(input, O_CLOEXEC) || (outputIsPipe && pipe2(output, O_CLOEXEC))
        || (setup.readErrors && pipe2(errors, O_CLOEXEC)))
        throw systemError("pipe2");
    // Without a reader from the start, the process's first write meets a closed pipe.
    if (setup.output == ChildOutput::ReaderGone)
        close(std::exchange(output[0], -1));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Actions run in the child before exec; /dev/full makes every write fail for lack of space.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    if (outputIsPipe)
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    else if (setup.output == ChildOutput::Closed)
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    if (setup.readErrors)
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);

    // The process starts with no signal ignored, whatever we ignore.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // The default list only takes effect with POSIX_SPAWN_SETSIGDEF; without it the child would
    // inherit our ignored SIGPIPE.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words { program.string() };
    words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
    auto argv = nullTerminated(words);
    auto environment = environmentWith(setup.environment);
    auto envp = nullTerminated(environment);

    // Taken before the spawn, so startTime never falls after the process began.
    m_start = Clock::now();
    int failure = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Closed whether or not the spawn worked: if we kept the write ends, our reads would never see
    // end of file.
    close(input[0]);
    for (int end : { output[1], errors[1] }) {
        if (end >= 0)
            close(end);
    }
    m_input = input[1];
    m_output = output[0];
    m_errors = errors[0];
    // posix_spawn returns its error number instead of setting errno, so it is copied in for
    // systemError.
    if (failure) {
        errno = failure;
        throw systemError(("cannot start " + program.string()).c_str());
    }
}

ChildProcess::~ChildProcess()
{
    closeInput();
    for (int end : { m_output, m_errors }) {
        if (end >= 0)
            close(end);
    }
    // Only a process not yet collected by wait is killed, then reaped so it does not stay a
    // zombie.
    if (!m_ended && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool ChildProcess::write(std::string_view text)
{
    while (!text.empty()) {
        // A pipe write may take only part of the text, hence the loop; after exchange has made
        // input non-blocking, a full pipe also gives false.
        auto written = ::write(m_input, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

void ChildProcess::closeInput()
{
    // Leaving -1 behind lets later calls, as from the destructor, close nothing twice.
    if (m_input >= 0)
        close(std::exchange(m_input, -1));
}

std::optional<ChildProcess::Line> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    // One deadline covers every read, so a line spread over several reads still waits only
    // `timeout` in all.
    auto deadline = Clock::now() + timeout;
    while (m_lines.empty()) {
        if (!readMore(deadline))
            return std::nullopt;
    }
    auto line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

// Reads what the process has written so far; every line it completes arrived now.
bool ChildProcess::readMore(Clock::time_point deadline)
{
    // Returns true after any read that added data, even with no line completed; false at the
    // deadline, on a poll error, or at end of file, where an unfinished last line is never
    // returned.
    char buffer[65536];
    for (;;) {
        // Rounding up turns a remaining 0.4 ms into 1 ms, so poll does not spin with a zero
        // timeout.
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return false;
        pollfd ready { m_output, POLLIN, 0 };
        // When output is not a pipe, m_output is -1, poll ignores it, and this waits out the time
        // and gives false.
        int polled = poll(&ready, 1, static_cast<int>(remaining.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        auto count = read(m_output, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            m_outputEnded = true;
            return false;
        }
        // All lines from one read share this arrival time.
        auto arrival = Clock::now();
        m_partialLine.append(buffer, static_cast<size_t>(count));
        size_t begin = 0;
        // Example: partial "a" plus a read of "b\nc\nd" gives lines "ab" and "c", and "d" stays
        // partial.
        for (auto end = m_partialLine.find('\n'); end != std::string::npos;
             end = m_partialLine.find('\n', begin)) {
            m_lines.push_back({ m_partialLine.substr(begin, end - begin), arrival });
            begin = end + 1;
        }
        m_partialLine.erase(0, begin);
        return true;
    }
}

ChildProcess::Transcript ChildProcess::exchange(std::string_view input, bool keepInputOpen,
    std::chrono::milliseconds limit, const std::function<void(const Transcript&)>& watch)
{
    // Writes may only take what the pipe has room for: the process cannot
    // read while it waits for us to read what it wrote.
    fcntl(m_input, F_SETFL, O_NONBLOCK);
    Transcript transcript;
    auto deadline = Clock::now() + limit;
    // Setting an entry's fd to -1 makes poll skip it, which is how each stream is retired.
    pollfd ready[3] = { { m_input, POLLOUT, 0 }, { m_output, POLLIN, 0 }, { m_errors, POLLIN, 0 } };
    // With keepInputOpen the descriptor stays open but is no longer watched; closeInput after the
    // loop closes it.
    auto inputWritten = [&] {
        if (!keepInputOpen)
            closeInput();
        ready[0].fd = -1;
    };
    if (input.empty())
        inputWritten();
    while (ready[1].fd >= 0 || ready[2].fd >= 0) {
        if (Clock::now() > deadline) {
            // Moving the deadline to the end of time kills once, then keeps reading until the
            // pipes report end of file.
            kill();
            deadline = Clock::time_point::max();
        }
        // The 100 ms timeout lets the deadline be checked while nothing arrives.
        poll(ready, 3, 100);
        // POLLERR and POLLHUP also lead to a write, whose failure retires input; EAGAIN, a pipe
        // filled since poll, is tried again later.
        if (ready[0].fd >= 0 && (ready[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            auto written = ::write(m_input, input.data(), input.size());
            if (written > 0)
                input.remove_prefix(static_cast<size_t>(written));
            if ((written < 0 && errno != EAGAIN) || input.empty())
                inputWritten();
        }
        for (int i = 1; i < 3; ++i) {
            if (ready[i].fd < 0 || !(ready[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            auto count = read(ready[i].fd, buffer, sizeof buffer);
            // End of file or an error retires the stream; its descriptor stays open until the
            // destructor.
            if (count <= 0) {
                ready[i].fd = -1;
                continue;
            }
            (i == 1 ? transcript.output : transcript.errors).append(buffer, static_cast<size_t>(count));
            if (watch)
                watch(transcript);
        }
    }
    // Closes input also when keepInputOpen kept it open through the loop.
    closeInput();
    return transcript;
}

void ChildProcess::kill()
{
    ::kill(m_pid, SIGKILL);
}

int ChildProcess::wait()
{
    int status = 0;
    // Retries on EINTR; another failure throws with m_ended still false, so the destructor kills
    // and reaps.
    while (waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw systemError("waitpid");
    }
    m_ended = true;
    m_endedBySignal = WIFSIGNALED(status);
    // Example: a process ended by SIGKILL, signal 9, gives 137, as a shell reports it.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

long ChildProcess::peakResidentKilobytes() const
{
    // The file exists only until the process is reaped; unopenable or lacking VmHWM, the result is
    // 0, and stol skips the leading spaces and stops at " kB".
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return 0;
}
