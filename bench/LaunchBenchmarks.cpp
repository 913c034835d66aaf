// Starts the built app folder as a process, fed an idle then a terminate,
// and the floor program with the same script bundle, alternately, once per
// repetition. Reports, per launch, the time from starting the process to the
// app's "launched" line, to the bundle's "start" line, and from starting the
// floor to its component's "start" line; the benchmark library gives their
// medians over the repetitions.
//
// Usage: launch_bench [--launches=N] [benchmark flags]

#include "ProcessBenchmarkSupport.h"

#include <benchmark/benchmark.h>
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

LaunchTimes launchApp()
{
    ChildProcess app(builtApp(), {});
    app.write("{\"type\":\"idle\"}\n{\"type\":\"terminate\"}\n");
    app.closeInput();
    auto times = readLaunch(app, "the app");
    if (!times.launched)
        throw RunFailure("the app wrote no launched line");
    return times;
}

LaunchTimes launchFloor()
{
    ChildProcess floor(builtFloor(), { .arguments = { builtBundle().string() }, .environment = {} });
    floor.closeInput();
    return readLaunch(floor, "the floor program");
}

void launches(benchmark::State& state)
{
    // Alternating which goes first keeps either from always finding the other's pages warm.
    static bool appFirst = true;
    for (auto _ : state) {
        try {
            LaunchTimes app;
            LaunchTimes floor;
            if (appFirst) {
                app = launchApp();
                floor = launchFloor();
            } else {
                floor = launchFloor();
                app = launchApp();
            }
            appFirst = !appFirst;
            state.counters["app_launched_ms"] = *app.launched;
            state.counters["app_start_ms"] = *app.start;
            state.counters["floor_start_ms"] = *floor.start;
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
    benchmark::RegisterBenchmark("Launch", launches)
        ->Iterations(1)
        ->Repetitions(static_cast<int>(count))
        ->ReportAggregatesOnly(count > 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
