#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <vector>

// One run of the built app as a process: its arguments, what it was fed on
// standard input, and what it wrote.
struct AppRun {
    int exitStatus { -1 };
    bool signaled { false };
    std::vector<nlohmann::json> lines;
    std::string standardError;

    // The output lines whose key `who` ("os" or "script") has the value `what`.
    std::vector<nlohmann::json> linesWhere(const std::string& who, const std::string& what) const;
    // The position of the first such line, or -1.
    long indexOf(const std::string& who, const std::string& what) const;
};

// Runs `executable` with `arguments`, writes `input` to its standard input
// and closes it, and waits for it to end.
AppRun runApp(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
    const std::string& input, const std::vector<std::string>& environment = {});

// What a run's standard output is: a pipe that the test reads, closed, a
// device that is always full, or a pipe whose reader has gone.
enum class AppOutput { Read, Closed, Full, ReaderGone };

struct AppRunSetup {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    AppOutput output { AppOutput::Read };
    // When set, standard input stays open after the input, and `then` is
    // called with the app's process id once its output or standard error
    // holds `waitFor`.
    std::string waitFor;
    std::function<void(pid_t)> then;
};

// The same with more control; an app still running after a minute is killed.
AppRun runApp(const std::filesystem::path& executable, const std::string& input, const AppRunSetup&);

// The built app folder's executable.
std::filesystem::path builtApp();
