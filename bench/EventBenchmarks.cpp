// Open-URL events through one running app process, measured from outside it,
// and the peak resident memory of the app beside the floor program's.
//
// AppEvents: after launch, N events one at a time (each written once the
// previous one's "url" line came back: latency), then N more written all at
// once (time until the last "url" line: throughput). Every event carries its
// own URL, so a lost one is noticed. The app's peak memory is read once its
// launch has settled, after the one-at-a-time events, and once all events
// have settled.
//
// Floor: the floor program's peak memory once its component has run.
// FloorAfterEvents: the same once its engine has also been handed as many
// "url" events as the app was, and the rate of its "url" lines: how much of
// the app's memory growth and event cost is the engine's own.
//
// Usage: event_bench [--events=N] [benchmark flags]

#include "ProcessBenchmarkSupport.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using Clock = ChildProcess::Clock;

// How long one event may take before it counts as lost.
constexpr std::chrono::milliseconds eventTimeout { 5'000 };

std::string openURLEvent(const std::string& url)
{
    return R"({"type":"open-url","url":")" + url + "\"}\n";
}

// The URL of a "url" line the bundle wrote, or nothing for any other line.
std::optional<std::string> announcedURL(const std::string& text)
{
    auto line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object() || line.value("script", "") != "url" || !line.contains("url")
        || !line["url"].is_string())
        return std::nullopt;
    return line["url"].get<std::string>();
}

// Reads until the "url" line of `url`; its arrival, or nothing when it takes longer than `timeout`.
std::optional<Clock::time_point> awaitURL(
    ChildProcess& app, const std::string& url, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    while (auto line = app.readLine(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()))) {
        if (announcedURL(line->text) == url)
            return line->arrival;
    }
    if (app.outputEnded())
        throw RunFailure("the app ended while events were under way");
    return std::nullopt;
}

// Waits until the app has done all it was given: an idle, then one more event to see it through.
void settle(ChildProcess& app, const std::string& label)
{
    auto url = "tolmaren://benchmark/settled/" + label;
    if (!app.write("{\"type\":\"idle\"}\n" + openURLEvent(url)) || !awaitURL(app, url, hangTimeout))
        throw RunFailure("the app did not settle " + label);
}

double percentile(const std::vector<double>& sorted, double fraction)
{
    auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

struct Latencies {
    std::vector<double> microseconds;
    size_t lost { 0 };
};

Latencies pingPong(ChildProcess& app, size_t count)
{
    Latencies latencies;
    latencies.microseconds.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto url = "tolmaren://benchmark/ping/" + std::to_string(i);
        auto sent = Clock::now();
        if (!app.write(openURLEvent(url)))
            throw RunFailure("the app stopped reading its events");
        if (auto arrival = awaitURL(app, url, eventTimeout))
            latencies.microseconds.push_back(
                std::chrono::duration<double, std::micro>(*arrival - sent).count());
        else
            ++latencies.lost;
    }
    std::ranges::sort(latencies.microseconds);
    return latencies;
}

struct Burst {
    double eventsPerSecond { 0 };
    size_t lost { 0 };
};

Burst burst(ChildProcess& app, size_t count)
{
    static constexpr std::string_view prefix = "tolmaren://benchmark/burst/";
    std::string events;
    for (size_t i = 0; i < count; ++i)
        events += openURLEvent(std::string(prefix) + std::to_string(i));

    std::vector<bool> seen(count);
    size_t received = 0;
    auto begin = Clock::now();
    auto lastArrival = begin;
    // The app answers while it still reads, so the events are written beside the reading.
    std::atomic<bool> writing { true };
    bool written = false;
    std::thread writer([&] {
        written = app.write(events);
        writing = false;
    });
    while (received < count) {
        auto line = app.readLine(eventTimeout);
        if (!line)
            break;
        auto url = announcedURL(line->text);
        if (!url || !url->starts_with(prefix))
            continue;
        auto index = std::stoul(url->substr(prefix.size()));
        if (index < count && !seen[index]) {
            seen[index] = true;
            ++received;
            lastArrival = line->arrival;
        }
    }
    // An app that stopped reading its input would keep the writer waiting for ever.
    if (received < count && writing)
        app.kill();
    writer.join();
    if (!written || app.outputEnded())
        throw RunFailure("the app ended while events were under way");
    auto seconds = std::chrono::duration<double>(lastArrival - begin).count();
    return { seconds > 0 ? static_cast<double>(received) / seconds : 0, count - received };
}

void terminate(ChildProcess& app)
{
    app.write("{\"type\":\"terminate\"}\n");
    app.closeInput();
    while (app.readLine(hangTimeout)) { }
    if (!app.outputEnded())
        throw RunFailure("the app hung on terminate");
    if (int status = app.wait())
        throw RunFailure("the app ended with status " + std::to_string(status));
}

void appEvents(benchmark::State& state, size_t count)
{
    for (auto _ : state) {
        try {
            ChildProcess app(builtApp(), {});
            settle(app, "launch");
            auto peakAfterLaunch = app.peakResidentKilobytes();
            auto latencies = pingPong(app, count);
            auto peakAfterLatency = app.peakResidentKilobytes();
            auto throughput = burst(app, count);
            settle(app, "events");
            auto peakAfterEvents = app.peakResidentKilobytes();
            terminate(app);

            auto lost = latencies.lost + throughput.lost;
            if (!latencies.microseconds.empty()) {
                state.counters["latency_p50_us"] = percentile(latencies.microseconds, 0.50);
                state.counters["latency_p99_us"] = percentile(latencies.microseconds, 0.99);
                state.counters["latency_max_us"] = latencies.microseconds.back();
            }
            state.counters["events_per_second"] = throughput.eventsPerSecond;
            state.counters["events_sent"] = static_cast<double>(2 * count);
            state.counters["events_lost"] = static_cast<double>(lost);
            state.counters["peak_after_launch_kb"] = static_cast<double>(peakAfterLaunch);
            state.counters["peak_after_latency_kb"] = static_cast<double>(peakAfterLatency);
            state.counters["peak_after_events_kb"] = static_cast<double>(peakAfterEvents);
            if (lost)
                state.SkipWithError((std::to_string(lost) + " events lost").c_str());
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}

// The floor program once its component has run and its engine has been
// handed `events` url events: its peak memory, and the rate at which its
// "url" lines came out, from the first to the last.
void floorProgram(benchmark::State& state, size_t events)
{
    for (auto _ : state) {
        try {
            ChildProcess floor(builtFloor(),
                { .arguments = { builtBundle().string(), std::to_string(events) }, .environment = {} });
            size_t announced = 0;
            Clock::time_point firstArrival;
            Clock::time_point lastArrival;
            bool ran = false;
            while (!ran) {
                auto line = floor.readLine(hangTimeout);
                if (!line)
                    throw RunFailure("the floor program ended or hung before its component ran");
                if (announcedURL(line->text)) {
                    if (!announced++)
                        firstArrival = line->arrival;
                    lastArrival = line->arrival;
                }
                ran = lineSays(line->text, "floor", "ran");
            }
            auto peak = floor.peakResidentKilobytes();
            floor.closeInput();
            while (floor.readLine(hangTimeout)) { }
            if (int status = floor.wait())
                throw RunFailure("the floor program ended with status " + std::to_string(status));
            if (announced != events)
                throw RunFailure("the floor program announced " + std::to_string(announced) + " of "
                    + std::to_string(events) + " events");
            state.counters["peak_kb"] = static_cast<double>(peak);
            auto seconds = std::chrono::duration<double>(lastArrival - firstArrival).count();
            if (announced > 1 && seconds > 0)
                state.counters["events_per_second"] = static_cast<double>(announced - 1) / seconds;
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}

}

int main(int argc, char* argv[])
{
    auto count = takeCountFlag(argc, argv, "events", 10'000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("AppEvents", appEvents, count)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Floor", floorProgram, size_t { 0 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("FloorAfterEvents", floorProgram, 2 * count)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
