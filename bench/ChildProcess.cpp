/*
 * Runs a program over POSIX pipes. The constructor creates two pipes and spawns the program with
 * them as its standard input and output, keeping the other ends. readLine hands out lines from a
 * queue that readMore fills by polling the output pipe up to a deadline. readMore stamps each line
 * with the moment its chunk was read. wait reaps the process and records its end; the destructor
 * closes both pipes, then kills and reaps a process that was never waited for.
 */
#include "ChildProcess.h"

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

// Reads errno, so it must come straight after the failing call or after errno has been set.
static std::system_error systemError(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    // A process that ends while we still write to it must not end us too.
    std::signal(SIGPIPE, SIG_IGN);

    int input[2];
    int output[2];
    // Close-on-exec keeps these ends out of the child and out of later children; the dup2 copies
    // onto descriptors 0 and 1 do not inherit it, so the child keeps them.
    if (pipe2(input, O_CLOEXEC) || pipe2(output, O_CLOEXEC))
        throw systemError("pipe2");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end of one pipe becomes the child's stdin, and the write end of the other becomes
    // its stdout.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

    // The path is argv[0], and argv points into the strings in words, which must stay alive until
    // the spawn.
    std::vector<std::string> words { program.string() };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    m_start = Clock::now();
    int failure = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing our copy of the child's write end lets reads see end of file once the child exits.
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    m_output = output[0];
    if (failure) {
        // posix_spawn returns its error number instead of setting errno.
        errno = failure;
        throw systemError(("cannot start " + program.string()).c_str());
    }
}

ChildProcess::~ChildProcess()
{
    closeInput();
    if (m_output >= 0)
        close(m_output);
    if (!m_ended && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool ChildProcess::write(std::string_view text)
{
    while (!text.empty()) {
        auto written = ::write(m_input, text.data(), text.size());
        // Interrupted writes are retried, short writes loop over the rest, and a result of zero or
        // an error gives false.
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
    // Setting -1 makes a second call, or the destructor's call, a no-op.
    if (m_input >= 0)
        close(std::exchange(m_input, -1));
}

std::optional<ChildProcess::Line> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    // The deadline covers every readMore call, and lines already queued come back without waiting.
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
    char buffer[65536];
    for (;;) {
        // Rounding up lets a remainder of 0.4 ms still poll for 1 ms instead of returning early.
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return false;
        pollfd ready { m_output, POLLIN, 0 };
        int polled = poll(&ready, 1, static_cast<int>(remaining.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        // Zero means the deadline passed with nothing to read.
        if (polled <= 0)
            return false;
        auto count = read(m_output, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // A read of zero is end of file: the child closed its output.
        if (count <= 0) {
            m_outputEnded = true;
            return false;
        }
        // Every line completed by this chunk shares this one arrival time.
        auto arrival = Clock::now();
        m_partialLine.append(buffer, static_cast<size_t>(count));
        size_t begin = 0;
        // A complete line "abc" is taken from the pending "ab" plus a read of "c\nde", and "de" is
        // kept for the next read.
        for (auto end = m_partialLine.find('\n'); end != std::string::npos;
             end = m_partialLine.find('\n', begin)) {
            m_lines.push_back({ m_partialLine.substr(begin, end - begin), arrival });
            begin = end + 1;
        }
        m_partialLine.erase(0, begin);
        // True even when no line was completed, so readLine keeps reading.
        return true;
    }
}

// Does not mark the process ended, so wait must still reap it.
void ChildProcess::kill()
{
    ::kill(m_pid, SIGKILL);
}

int ChildProcess::wait()
{
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw systemError("waitpid");
    }
    m_ended = true;
    // SIGKILL (9) gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

long ChildProcess::peakResidentKilobytes() const
{
    // From "VmHWM:   1234 kB", stol skips the spaces and stops at the unit, giving 1234; a file
    // that cannot be opened, or has no such line, gives 0.
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return 0;
}
