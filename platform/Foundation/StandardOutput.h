#pragma once

#include <functional>
#include <string_view>

// The process's record of a run: one JSON object per line on standard
// output, each line written whole, whichever thread writes it. The first
// write that fails is reported once on the system log; the lines after it
// are dropped.
class StandardOutput {
public:
    static void writeLine(std::string_view line);
    // Writes the run's last line: nothing is written after it.
    static void writeLastLine(std::string_view line);
    // Whether a line could not be written, standard output being closed, full or gone.
    static bool hasFailed();
    // Sends the lines to `sink` instead of standard output (nullptr restores it), for in-process tests.
    static void setSinkForTesting(std::function<void(std::string_view)> sink);
};
