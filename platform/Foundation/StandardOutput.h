#pragma once

#include <functional>
#include <string_view>

// The process's record of a run: one JSON object per line on standard
// output, each line written whole, whichever thread writes it.
class StandardOutput {
public:
    static void writeLine(std::string_view line);
    // Sends the lines to `sink` instead of standard output (nullptr restores it), for in-process tests.
    static void setSink(std::function<void(std::string_view)> sink);
};
