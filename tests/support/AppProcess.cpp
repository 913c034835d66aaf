#include "support/AppProcess.h"

#include "support/ChildProcess.h"

#include <sstream>

std::vector<nlohmann::json> AppRun::linesWhere(const std::string& who, const std::string& what) const
{
    std::vector<nlohmann::json> found;
    for (const auto& line : lines) {
        if (line.is_object() && line.value(who, "") == what)
            found.push_back(line);
    }
    return found;
}

long AppRun::indexOf(const std::string& who, const std::string& what) const
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].is_object() && lines[i].value(who, "") == what)
            return static_cast<long>(i);
    }
    return -1;
}

AppRun runApp(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
    const std::string& input, const std::vector<std::string>& environment)
{
    AppRunSetup setup;
    setup.arguments = arguments;
    setup.environment = environment;
    return runApp(executable, input, setup);
}

AppRun runApp(const std::filesystem::path& executable, const std::string& input, const AppRunSetup& setup)
{
    ChildProcessSetup process = setup;
    process.readErrors = true;
    ChildProcess app(executable, process);
    bool waiting = !setup.waitFor.empty();
    auto transcript
        = app.exchange(input, waiting, std::chrono::minutes(1), [&](const ChildProcess::Transcript& sofar) {
              if (waiting
                  && (sofar.output.find(setup.waitFor) != std::string::npos
                      || sofar.errors.find(setup.waitFor) != std::string::npos)) {
                  waiting = false;
                  if (setup.then)
                      setup.then(app.pid());
              }
          });

    AppRun run;
    run.exitStatus = app.wait();
    run.signaled = app.endedBySignal();
    run.standardError = transcript.errors;
    std::istringstream lines(transcript.output);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return run;
}
