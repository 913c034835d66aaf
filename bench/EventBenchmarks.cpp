// Open-URL events through running processes, measured from outside them:
// the app, the floor program (the script engine alone, handed the same
// events in-process) and, when given, the build of the app from before its
// performance work, with the same events.
//
// Events: several samples, interleaved (app, floor, the build before, app,
// floor, ...), so that a change in the machine's load reaches all alike;
// each counter is the median over the samples. One app sample: after
// launch, P events one at a time (each written once the previous one's
// "url" line came back: latency), then events written all at once up to M
// in all, where its memory has settled (peak resident memory there), then
// N - M more written all at once (throughput, from writing the first to the
// arrival of the last "url" line; peak memory once they are done). The floor
// is handed M then N - M events and measured alike. Every event carries its
// own URL, so a lost one is noticed.
//
// Allocations: the app, with a library loaded ahead of it that counts every
// heap allocation of all its threads, run through A then 2A events: the
// allocations per event beyond its start-up. The floor alike.
//
// Usage: event_bench [--events=N] [--steady-from=M] [--pings=P] [--samples=S]
//                    [--allocation-events=A] [--baseline=<executable>] [benchmark flags]

#include "ProcessBenchmarkSupport.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using Clock = ChildProcess::Clock;

// How long one event may take before it counts as lost.
constexpr std::chrono::milliseconds eventTimeout { 5'000 };

struct Settings {
    size_t events;
    size_t steadyFrom;
    size_t pings;
    size_t samples;
    size_t allocationEvents;
    std::filesystem::path baseline;
};

std::string openURLEvent(std::string_view url)
{
    return R"({"type":"open-url","url":")" + std::string(url) + "\"}\n";
}

// The URL of a "url" line the bundle wrote, or nothing for any other line.
// The bundle's own spelling is matched first, so that reading keeps up with
// the fastest writer; any other spelling is parsed.
std::optional<std::string> announcedURL(const std::string& text)
{
    static constexpr std::string_view prefix = R"({"script":"url","url":")";
    static constexpr std::string_view suffix = "\"}";
    if (text.starts_with(prefix) && text.ends_with(suffix)) {
        auto url = std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - suffix.size());
        if (url.find_first_of("\"\\") == std::string_view::npos)
            return std::string(url);
    }
    if (text.find("\"url\"") == std::string::npos)
        return std::nullopt;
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

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each event is written once the previous one's line came back, so a line
// that waits in the app's output while it idles is not seen in time: the
// first such event ends the exchange.
struct Latencies {
    std::vector<double> microseconds;
    size_t timedOut { 0 };
};

Latencies pingPong(ChildProcess& app, size_t count)
{
    Latencies latencies;
    for (size_t i = 0; i < count; ++i) {
        auto url = "tolmaren://benchmark/ping/" + std::to_string(i);
        auto sent = Clock::now();
        if (!app.write(openURLEvent(url)))
            throw RunFailure("the app stopped reading its events");
        auto arrival = awaitURL(app, url, eventTimeout);
        if (!arrival) {
            ++latencies.timedOut;
            break;
        }
        latencies.microseconds.push_back(std::chrono::duration<double, std::micro>(*arrival - sent).count());
    }
    return latencies;
}

struct Burst {
    double eventsPerSecond { 0 };
    size_t lost { 0 };
};

Burst burst(ChildProcess& app, const std::string& label, size_t count)
{
    auto prefix = "tolmaren://benchmark/" + label + "/";
    std::string events;
    events.reserve(count * (prefix.size() + 48));
    for (size_t i = 0; i < count; ++i)
        events += openURLEvent(prefix + std::to_string(i));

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

struct Sample {
    Latencies latencies;
    double eventsPerSecond { 0 };
    size_t lost { 0 };
    double peakSteadyKilobytes { 0 };
    double peakEndKilobytes { 0 };
};

Sample appSample(const std::filesystem::path& executable, const Settings& settings)
{
    Sample sample;
    ChildProcess app(executable, {});
    settle(app, "launch");
    sample.latencies = pingPong(app, settings.pings);
    if (sample.latencies.timedOut)
        return sample;
    auto warming = burst(app, "warming", settings.steadyFrom - settings.pings);
    settle(app, "warmed");
    sample.peakSteadyKilobytes = static_cast<double>(app.peakResidentKilobytes());
    auto steady = burst(app, "steady", settings.events - settings.steadyFrom);
    settle(app, "events");
    sample.peakEndKilobytes = static_cast<double>(app.peakResidentKilobytes());
    terminate(app);
    sample.eventsPerSecond = steady.eventsPerSecond;
    sample.lost = warming.lost + steady.lost;
    return sample;
}

// Reads the floor's lines until its "handed" line; its arrival, after
// checking that it announced each event it was handed.
Clock::time_point awaitHanded(ChildProcess& floor, size_t events)
{
    size_t announced = 0;
    while (auto line = floor.readLine(hangTimeout)) {
        if (announcedURL(line->text))
            ++announced;
        else if (lineSays(line->text, "floor", "handed")) {
            if (announced != events)
                throw RunFailure("the floor program announced " + std::to_string(announced) + " of "
                    + std::to_string(events) + " events");
            return line->arrival;
        }
    }
    throw RunFailure("the floor program ended or hung while handling events");
}

ChildProcess startFloor(std::vector<std::string> steps, const std::vector<std::string>& environment = {})
{
    steps.insert(steps.begin(), builtBundle().string());
    return ChildProcess(builtFloor(), { .arguments = std::move(steps), .environment = environment });
}

void awaitFloorRan(ChildProcess& floor)
{
    while (auto line = floor.readLine(hangTimeout)) {
        if (lineSays(line->text, "floor", "ran"))
            return;
    }
    throw RunFailure("the floor program ended or hung before its component ran");
}

void endFloor(ChildProcess& floor)
{
    floor.closeInput();
    while (floor.readLine(hangTimeout)) { }
    if (int status = floor.wait())
        throw RunFailure("the floor program ended with status " + std::to_string(status));
}

Sample floorSample(const Settings& settings)
{
    Sample sample;
    auto steady = settings.events - settings.steadyFrom;
    auto floor = startFloor({ std::to_string(settings.steadyFrom), std::to_string(steady) });
    awaitFloorRan(floor);
    floor.write("\n");
    awaitHanded(floor, settings.steadyFrom);
    sample.peakSteadyKilobytes = static_cast<double>(floor.peakResidentKilobytes());
    auto begin = Clock::now();
    floor.write("\n");
    auto end = awaitHanded(floor, steady);
    sample.peakEndKilobytes = static_cast<double>(floor.peakResidentKilobytes());
    endFloor(floor);
    auto seconds = std::chrono::duration<double>(end - begin).count();
    sample.eventsPerSecond = seconds > 0 ? static_cast<double>(steady) / seconds : 0;
    return sample;
}

void events(benchmark::State& state, const Settings& settings)
{
    for (auto _ : state) {
        try {
            std::vector<Sample> apps;
            std::vector<Sample> floors;
            std::vector<Sample> baselines;
            std::string baselineFailure;
            for (size_t i = 0; i < settings.samples; ++i) {
                apps.push_back(appSample(builtApp(), settings));
                if (apps.back().latencies.timedOut)
                    break;
                floors.push_back(floorSample(settings));
                if (settings.baseline.empty() || !baselineFailure.empty())
                    continue;
                try {
                    baselines.push_back(appSample(settings.baseline, settings));
                } catch (const std::exception& failure) {
                    baselineFailure = failure.what();
                }
            }

            auto medianOf = [](const std::vector<Sample>& samples, auto figure) {
                std::vector<double> values;
                for (const auto& sample : samples)
                    values.push_back(figure(sample));
                return median(std::move(values));
            };
            auto rate = [](const Sample& sample) { return sample.eventsPerSecond; };
            auto steadyPeak = [](const Sample& sample) { return sample.peakSteadyKilobytes; };
            auto endPeak = [](const Sample& sample) { return sample.peakEndKilobytes; };
            auto growth
                = [](const Sample& sample) { return sample.peakEndKilobytes - sample.peakSteadyKilobytes; };

            std::vector<double> latencies;
            size_t timedOut = 0;
            size_t lost = 0;
            for (const auto& sample : apps) {
                latencies.insert(latencies.end(), sample.latencies.microseconds.begin(),
                    sample.latencies.microseconds.end());
                timedOut += sample.latencies.timedOut;
                lost += sample.lost;
            }
            std::ranges::sort(latencies);
            state.counters["samples"] = static_cast<double>(apps.size());
            state.counters["events"] = static_cast<double>(settings.events);
            state.counters["steady_from"] = static_cast<double>(settings.steadyFrom);
            state.counters["pings"] = static_cast<double>(latencies.size() + timedOut);
            state.counters["pings_timed_out"] = static_cast<double>(timedOut);
            if (!latencies.empty()) {
                state.counters["latency_p50_us"] = percentile(latencies, 0.50);
                state.counters["latency_p99_us"] = percentile(latencies, 0.99);
                state.counters["latency_max_us"] = latencies.back();
            }
            if (timedOut) {
                state.SkipWithError("an event's line waited in the app's output while it idled");
                continue;
            }
            state.counters["events_lost"] = static_cast<double>(lost);
            state.counters["app_events_per_second"] = medianOf(apps, rate);
            state.counters["app_peak_steady_kb"] = medianOf(apps, steadyPeak);
            state.counters["app_peak_end_kb"] = medianOf(apps, endPeak);
            state.counters["app_growth_kb"] = medianOf(apps, growth);
            state.counters["floor_events_per_second"] = medianOf(floors, rate);
            state.counters["floor_peak_steady_kb"] = medianOf(floors, steadyPeak);
            state.counters["floor_peak_end_kb"] = medianOf(floors, endPeak);
            state.counters["floor_growth_kb"] = medianOf(floors, growth);
            if (!baselines.empty() && baselineFailure.empty())
                state.counters["baseline_events_per_second"] = medianOf(baselines, rate);
            if (!baselineFailure.empty())
                std::fprintf(stderr, "event_bench: the build before failed: %s\n", baselineFailure.c_str());
            if (lost)
                state.SkipWithError((std::to_string(lost) + " events lost").c_str());
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}

// The count the allocation-counting library wrote when the process ended.
double readAllocationCount(const std::filesystem::path& file)
{
    std::ifstream counted(file);
    double count = -1;
    if (!(counted >> count))
        throw RunFailure("no allocation count was written to " + file.string());
    return count;
}

std::vector<std::string> countingEnvironment(const std::filesystem::path& file)
{
    return { std::string("LD_PRELOAD=") + TOLMAREN_MALLOC_COUNTER,
        "TOLMAREN_MALLOC_COUNT_FILE=" + file.string() };
}

double appAllocations(size_t events, const TemporaryFolder& folder)
{
    auto file = folder.path() / ("app-" + std::to_string(events));
    {
        ChildProcess app(builtApp(), { .arguments = {}, .environment = countingEnvironment(file) });
        settle(app, "launch");
        if (auto lost = burst(app, "counted", events).lost)
            throw RunFailure(std::to_string(lost) + " events lost");
        settle(app, "events");
        terminate(app);
    }
    return readAllocationCount(file);
}

double floorAllocations(size_t events, const TemporaryFolder& folder)
{
    auto file = folder.path() / ("floor-" + std::to_string(events));
    {
        auto floor = startFloor({ std::to_string(events) }, countingEnvironment(file));
        awaitFloorRan(floor);
        floor.write("\n");
        awaitHanded(floor, events);
        endFloor(floor);
    }
    return readAllocationCount(file);
}

void allocations(benchmark::State& state, size_t events)
{
    for (auto _ : state) {
        try {
            TemporaryFolder folder;
            auto app = appAllocations(2 * events, folder) - appAllocations(events, folder);
            auto floor = floorAllocations(2 * events, folder) - floorAllocations(events, folder);
            state.counters["events"] = static_cast<double>(events);
            state.counters["app_allocations_per_event"] = app / static_cast<double>(events);
            state.counters["floor_allocations_per_event"] = floor / static_cast<double>(events);
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
    }
}

}

int main(int argc, char* argv[])
{
    Settings settings;
    settings.events = takeCountFlag(argc, argv, "events", 200'000);
    settings.steadyFrom = takeCountFlag(argc, argv, "steady-from", 10'000);
    settings.pings = takeCountFlag(argc, argv, "pings", 1'000);
    settings.samples = std::max<size_t>(takeCountFlag(argc, argv, "samples", 5), 1);
    settings.allocationEvents = takeCountFlag(argc, argv, "allocation-events", 2'000);
    settings.baseline = takeFlag(argc, argv, "baseline", "");
    if (settings.pings > settings.steadyFrom || settings.steadyFrom > settings.events) {
        std::fprintf(stderr, "event_bench: want --pings <= --steady-from <= --events\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("Events", events, settings)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Allocations", allocations, settings.allocationEvents)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
