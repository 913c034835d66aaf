#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A program started with pipes on its standard input and output, whose
// output is read line by line with the moment each line arrived. Its
// standard error is ours. A process still running when this goes away is
// killed.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        std::string text;
        Clock::time_point arrival;
    };

    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Taken just before the process was started.
    Clock::time_point startTime() const { return m_start; }

    // Writes all of `text`; false once the process no longer reads. Safe to
    // call from one other thread while this one reads.
    bool write(std::string_view text);
    void closeInput();

    // The next line of standard output, or nothing at its end or when none
    // arrives within `timeout`.
    std::optional<Line> readLine(std::chrono::milliseconds timeout);
    bool outputEnded() const { return m_outputEnded && m_lines.empty(); }

    // Ends the process at once; wait() still collects it.
    void kill();
    // Waits for the process to end: its exit status, or 128 + the signal that ended it.
    int wait();

    // The peak of its resident memory so far (VmHWM), in kilobytes; 0 when unknown.
    long peakResidentKilobytes() const;

private:
    bool readMore(Clock::time_point deadline);

    pid_t m_pid { -1 };
    int m_input { -1 };
    int m_output { -1 };
    bool m_ended { false };
    bool m_outputEnded { false };
    Clock::time_point m_start;
    std::string m_partialLine;
    std::deque<Line> m_lines;
};
