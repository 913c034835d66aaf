#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// What a child's standard output is: a pipe that we read, closed, a device
// that is always full, or a pipe whose reader has gone.
enum class ChildOutput { Read, Closed, Full, ReaderGone };

struct ChildProcessSetup {
    std::vector<std::string> arguments;
    // "NAME=value" entries added to our environment, or replacing ours.
    std::vector<std::string> environment;
    ChildOutput output { ChildOutput::Read };
    // Standard error as a pipe that we read; otherwise it is ours.
    bool readErrors { false };
};

// A program started as a shell starts it, with pipes on its standard input
// and output, read either line by line with the moment each line arrived or
// all at once. A process still running when this goes away is killed.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        std::string text;
        Clock::time_point arrival;
    };
    struct Transcript {
        std::string output;
        std::string errors;
    };

    ChildProcess(const std::filesystem::path& program, const ChildProcessSetup&);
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

    // Writes `input` while it reads standard output and error to their end,
    // and kills the process if it has not ended them within `limit`. Standard
    // input is closed once `input` is written, or only at the end when
    // `keepInputOpen`. `watch` sees all that has arrived after each read.
    Transcript exchange(std::string_view input, bool keepInputOpen, std::chrono::milliseconds limit,
        const std::function<void(const Transcript&)>& watch = {});

    // Ends the process at once; wait() still collects it.
    void kill();
    // Waits for the process to end: its exit status, or 128 + the signal that ended it.
    int wait();
    bool endedBySignal() const { return m_endedBySignal; }

    // The peak of its resident memory so far (VmHWM), in kilobytes; 0 when unknown.
    long peakResidentKilobytes() const;

private:
    bool readMore(Clock::time_point deadline);

    pid_t m_pid { -1 };
    int m_input { -1 };
    int m_output { -1 };
    int m_errors { -1 };
    bool m_ended { false };
    bool m_endedBySignal { false };
    bool m_outputEnded { false };
    Clock::time_point m_start;
    std::string m_partialLine;
    std::deque<Line> m_lines;
};
