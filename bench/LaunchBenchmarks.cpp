// Starts the built app folder as a process, fed an idle then a terminate,
// and the floor program with the same script bundle, alternately, once per
// repetition. Reports, per launch, the time from starting the process to the
// app's "launched" line, to the bundle's "start" line, and from starting the
// floor to its component's "start" line; the benchmark library gives their
// medians over the repetitions. The same again with a large bundle: a copy
// of the app folder whose bundle has 10 MB of comment added, which the app
// and the floor both run.
//
// Usage: launch_bench [--launches=N] [benchmark flags]

#include "ProcessBenchmarkSupport.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <optional>

namespace {

struct LaunchTimes {
    std::optional<double> launched;
    std::optional<double> start;
};

// Reads the process's output to its end, noting when the lines that mark a launch arrived.
LaunchTimes readLaunch(ChildProcess& process, const char* name)
{
    LaunchTimes times;
    while (auto line = process.readLine(hangTimeout)) {
        if (!times.launched && lineSays(line->text, "os", "launched"))
            times.launched = millisecondsBetween(process.startTime(), line->arrival);
        if (!times.start && lineSays(line->text, "script", "start"))
            times.start = millisecondsBetween(process.startTime(), line->arrival);
    }
    if (!process.outputEnded())
        throw RunFailure(std::string(name) + " hung");
    if (int status = process.wait())
        throw RunFailure(std::string(name) + " ended with status " + std::to_string(status));
    if (!times.start)
        throw RunFailure(std::string(name) + " wrote no start line");
    return times;
}

LaunchTimes launchApp(const std::filesystem::path& executable)
{
    ChildProcess app(executable, {});
    app.write("{\"type\":\"idle\"}\n{\"type\":\"terminate\"}\n");
    app.closeInput();
    auto times = readLaunch(app, "the app");
    if (!times.launched)
        throw RunFailure("the app wrote no launched line");
    return times;
}

LaunchTimes launchFloor(const std::filesystem::path& bundle)
{
    ChildProcess floor(builtFloor(), { .arguments = { bundle.string() }, .environment = {} });
    floor.closeInput();
    return readLaunch(floor, "the floor program");
}

// Adds `bytes` of comment to the end of the bundle of the app folder `folder`.
void growBundle(const AppFolderCopy& folder, size_t bytes)
{
    std::ofstream bundle(folder.path() / "main.jsbundle", std::ios::binary | std::ios::app);
    std::string line = "\n// " + std::string(125, 'x');
    for (size_t written = 0; written < bytes; written += line.size())
        bundle << line;
    bundle << '\n';
    if (!bundle.flush())
        throw RunFailure("could not write the large bundle");
}

void launches(benchmark::State& state, const AppFolderCopy& large)
{
    // Alternating which goes first keeps either from always finding the other's pages warm.
    static bool appFirst = true;
    for (auto _ : state) {
        try {
            auto launchPair
                = [](const std::filesystem::path& executable, const std::filesystem::path& bundle) {
                      std::pair<LaunchTimes, LaunchTimes> times;
                      if (appFirst) {
                          times.first = launchApp(executable);
                          times.second = launchFloor(bundle);
                      } else {
                          times.second = launchFloor(bundle);
                          times.first = launchApp(executable);
                      }
                      return times;
                  };
            auto [app, floor] = launchPair(builtApp(), builtBundle());
            auto [largeApp, largeFloor] = launchPair(large.executable(), large.path() / "main.jsbundle");
            appFirst = !appFirst;
            state.counters["app_launched_ms"] = *app.launched;
            state.counters["app_start_ms"] = *app.start;
            state.counters["floor_start_ms"] = *floor.start;
            state.counters["large_bundle_app_start_ms"] = *largeApp.start;
            state.counters["large_bundle_floor_start_ms"] = *largeFloor.start;
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            break;
        }
    }
}

}

int main(int argc, char* argv[])
{
    auto count = takeCountFlag(argc, argv, "launches", 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    AppFolderCopy largeBundleFolder;
    growBundle(largeBundleFolder, 10 * 1024 * 1024);
    benchmark::RegisterBenchmark("Launch", launches, std::cref(largeBundleFolder))
        ->Iterations(1)
        ->Repetitions(static_cast<int>(count))
        ->ReportAggregatesOnly(count > 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
