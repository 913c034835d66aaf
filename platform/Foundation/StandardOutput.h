#pragma once

#include <functional>
#include <string_view>

// The process's record of a run: one JSON object per line on standard
// output, each line written whole and in the order of the calls that wrote
// them, whichever thread writes it. The first write that fails is reported
// once on the system log; the lines after it are dropped.
//
// Lines wait in one buffer shared by every thread. A thread that holds its
// lines (see HeldLines) leaves them there until it flushes, or until the
// buffer passes a bound; any other thread's line is written at once, behind
// whatever waits before it.
class StandardOutput {
public:
    static void writeLine(std::string_view line);
    // Writes the run's last line, and what waits before it: nothing is written after it.
    static void writeLastLine(std::string_view line);
    // Writes every line that waits.
    static void flush();
    // The same for a process that is about to crash: it gives up on a writer
    // that holds the output for long, which may be the crashing thread itself.
    static void flushBeforeCrash();
    // Whether a line could not be written, standard output being closed, full or gone.
    static bool hasFailed();
    // Sends the lines to `sink` at once instead of standard output (nullptr restores it), for in-process
    // tests.
    static void setSinkForTesting(std::function<void(std::string_view)> sink);

    // While one lives, the lines its thread writes wait for a flush: for a
    // thread that flushes whenever it runs out of work. It flushes as it goes.
    class HeldLines {
    public:
        HeldLines();
        ~HeldLines();
        HeldLines(const HeldLines&) = delete;
        HeldLines& operator=(const HeldLines&) = delete;
    };
};
