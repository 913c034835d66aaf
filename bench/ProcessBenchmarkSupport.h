#pragma once

#include "support/BuiltApp.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

// What the benchmarks that start processes share: where the build put the
// floor program, how their output lines are recognised, and their count flags.

inline std::filesystem::path builtFloor()
{
    return TOLMAREN_FLOOR_PROGRAM;
}

// Longer than anything a working process takes to answer; a process that
// takes longer has hung, and the benchmark reports it as a failure.
inline constexpr std::chrono::milliseconds hangTimeout { 30'000 };

// A benchmark's run could not be measured: the process crashed, hung or said something unexpected.
struct RunFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True for an output line whose key `who` ("os", "script", "floor") has the value `what`.
inline bool lineSays(const std::string& text, std::string_view who, std::string_view what)
{
    auto line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object())
        return false;
    auto found = line.find(who);
    return found != line.end() && found->is_string() && found->get_ref<const std::string&>() == what;
}

inline double millisecondsBetween(ChildProcess::Clock::time_point from, ChildProcess::Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Takes `--name=value` out of the arguments, so that the benchmark library
// does not see it; `fallback` when it is absent.
inline std::string takeFlag(int& argc, char* argv[], std::string_view name, std::string fallback)
{
    auto prefix = "--" + std::string(name) + "=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with(prefix))
            fallback = argument.substr(prefix.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return fallback;
}

// The same for a count.
inline size_t takeCountFlag(int& argc, char* argv[], std::string_view name, size_t fallback)
{
    auto value = takeFlag(argc, argv, name, "");
    return value.empty() ? fallback : std::strtoul(value.c_str(), nullptr, 10);
}
