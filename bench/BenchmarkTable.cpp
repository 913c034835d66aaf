// Reads the JSON reports of the benchmark programs and prints one table:
// each figure beside its floor, their ratio, the target and whether it is
// met. A figure never fails the run; a benchmark that reported an error (a
// crash, a hang, lost events) or is missing does, with exit status 1.
//
// Usage: bench_table <forwarding.json> <launch.json> <events.json>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using Json = nlohmann::json;

namespace {

std::vector<std::string> s_failures;

// A run's name without the settings the library appends to it ("iterations:1", "real_time").
std::string baseName(const std::string& runName)
{
    std::string name;
    for (size_t begin = 0; begin <= runName.size();) {
        auto end = std::min(runName.find('/', begin), runName.size());
        auto part = runName.substr(begin, end - begin);
        if (part.find(':') == std::string::npos && !part.ends_with("_time"))
            name += (name.empty() ? "" : "/") + part;
        begin = end + 1;
    }
    return name;
}

// The report's text. The benchmark library writes a statistic it cannot work
// out (the variation of a counter that is 0 in every repetition) as NaN,
// which JSON has no word for; it becomes null, as no row reads it.
std::string readReport(const char* path)
{
    std::ifstream file(path);
    std::string text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    static const std::regex notANumber(R"(:\s*-?(NaN|Infinity)\b)");
    return std::regex_replace(text, notANumber, ": null");
}

// The runs of one report that speak for their benchmarks: the median over
// the repetitions, or the one run of a benchmark that was not repeated.
class Report {
public:
    explicit Report(const char* path)
    {
        auto report = Json::parse(readReport(path), nullptr, false);
        if (!report.is_object() || !report.contains("benchmarks")) {
            s_failures.push_back(std::string(path) + ": not a benchmark report");
            return;
        }
        for (auto run : report["benchmarks"]) {
            run["run_name"] = baseName(run.value("run_name", ""));
            if (run.value("error_occurred", false))
                s_failures.push_back(
                    run["run_name"].get<std::string>() + ": " + run.value("error_message", "failed"));
            if (run.value("aggregate_name", "") == "median" || run.value("run_type", "") == "iteration")
                m_runs.push_back(std::move(run));
        }
    }

    // The value of `field` (a counter, or real_time) that the run reported; nothing, and a failure, when it
    // did not.
    std::optional<double> value(const std::string& runName, const std::string& field) const
    {
        auto found = valueIfReported(runName, field);
        if (!found)
            s_failures.push_back(runName + ": no " + field + " reported");
        return found;
    }

    // The same for a figure that may be missing without failing the run.
    std::optional<double> valueIfReported(const std::string& runName, const std::string& field) const
    {
        const Json* chosen = nullptr;
        for (const auto& run : m_runs) {
            if (run["run_name"] != runName || !run.contains(field) || !run[field].is_number())
                continue;
            if (!chosen || run.value("aggregate_name", "") == "median")
                chosen = &run;
        }
        if (!chosen)
            return std::nullopt;
        return (*chosen)[field].get<double>();
    }

private:
    std::vector<Json> m_runs;
};

struct Row {
    std::string figure;
    std::string value;
    std::string floor;
    std::string ratio;
    std::string target;
    std::string met;
};

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string formatOptional(const char* pattern, std::optional<double> value)
{
    return value ? format(pattern, *value) : "-";
}

std::string metText(bool met)
{
    return met ? "yes" : "NO";
}

// A figure, beside its floor when it has one, and met when `meets` says so
// of the figure and its ratio to the floor.
Row row(std::string figure, const char* pattern, std::optional<double> value, std::optional<double> floor,
    std::string target, std::function<bool(double value, double ratio)> meets = {})
{
    Row row { std::move(figure), formatOptional(pattern, value), floor ? format(pattern, *floor) : "", "",
        std::move(target), "" };
    std::optional<double> ratio;
    if (value && floor && *floor > 0) {
        ratio = *value / *floor;
        row.ratio = format("%.3f", *ratio);
    }
    if (meets && value && (ratio || !floor))
        row.met = metText(meets(*value, ratio.value_or(0)));
    return row;
}

// A figure held against its floor by their ratio.
Row ratioRow(std::string figure, const char* pattern, std::optional<double> value,
    std::optional<double> floor, double highestRatio)
{
    return row(std::move(figure), pattern, value, floor, "ratio <= " + format("%.2f", highestRatio),
        [=](double, double ratio) { return ratio <= highestRatio; });
}

// The forwarding pairs' times differ by about 12% either way from run to
// run on identical code, more than any bound on them could resolve: they are
// shown, and only the allocations are held to a target.
void addForwardingRows(std::vector<Row>& rows, const Report& report)
{
    static constexpr std::pair<const char*, const char*> pairs[] = {
        { "OpenURL", "open URL" },
        { "ContinueActivity", "continue activity" },
        { "DeviceToken", "device token" },
        { "RegistrationFailure", "registration failure" },
        { "RemoteNotification", "remote notification" },
        { "NotificationResponse", "notification response" },
    };
    for (auto [name, label] : pairs) {
        auto method = std::string(name) + "/method";
        auto direct = std::string(name) + "/direct";
        rows.push_back(row(std::string(label) + ": ns per call, method (floor: direct call)", "%.1f",
            report.value(method, "real_time"), report.value(direct, "real_time"), "shown only"));
        auto methodAllocations = report.value(method, "allocations");
        auto directAllocations = report.value(direct, "allocations");
        auto added = row(std::string(label) + ": heap allocations per call", "%.0f", methodAllocations,
            directAllocations, "+0 by the method");
        if (methodAllocations && directAllocations) {
            added.ratio = format("%+.0f", *methodAllocations - *directAllocations);
            added.met = metText(*methodAllocations <= *directAllocations);
        }
        rows.push_back(std::move(added));
    }
}

void addLaunchRows(std::vector<Row>& rows, const Report& report)
{
    rows.push_back(row("launch: start to \"launched\" line, median ms", "%.1f",
        report.value("Launch", "app_launched_ms"), std::nullopt, ""));
    rows.push_back(ratioRow("launch: start to bundle \"start\" line, median ms", "%.1f",
        report.value("Launch", "app_start_ms"), report.value("Launch", "floor_start_ms"), 1.10));
    rows.push_back(ratioRow("launch with a 10 MB bundle: start to \"start\" line, median ms", "%.1f",
        report.value("Launch", "large_bundle_app_start_ms"),
        report.value("Launch", "large_bundle_floor_start_ms"), 1.10));
}

std::string countText(std::optional<double> count)
{
    return formatOptional("%.0f", count);
}

void addEventRows(std::vector<Row>& rows, const Report& report)
{
    auto events = [&](const char* counter) { return report.value("Events", counter); };
    auto samples = " (median of " + countText(events("samples")) + ")";
    auto pings = countText(events("pings"));

    rows.push_back(
        row("open-url latency p50 of " + pings + ", us", "%.0f", events("latency_p50_us"), std::nullopt, ""));
    rows.push_back(row("open-url latency p99 of " + pings + ", us", "%.0f", events("latency_p99_us"),
        std::nullopt, "< 500", [](double p99, double) { return p99 < 500; }));
    rows.push_back(row("open-url latency max, us", "%.0f", events("latency_max_us"), std::nullopt, ""));
    rows.push_back(row("lines left waiting while the app idles (events of " + pings + " timed out)", "%.0f",
        events("pings_timed_out"), std::nullopt, "0", [](double waited, double) { return waited == 0; }));

    auto rate = events("app_events_per_second");
    rows.push_back(row("open-url throughput, events/s" + samples + " (floor: the engine alone)", "%.0f", rate,
        events("floor_events_per_second"), ""));
    if (auto before = report.valueIfReported("Events", "baseline_events_per_second")) {
        rows.push_back(row("open-url throughput, events/s (floor: the build before)", "%.0f", rate, before,
            "ratio >= 3.00", [](double, double ratio) { return ratio >= 3; }));
    } else {
        rows.push_back({ "open-url throughput vs the build before", "not measured: no build before", "", "",
            "ratio >= 3.00", "" });
    }
    rows.push_back(row("open-url events lost", "%.0f", events("events_lost"), std::nullopt, "0",
        [](double lost, double) { return lost == 0; }));

    auto allocations = [&](const char* counter) { return report.value("Allocations", counter); };
    rows.push_back(row("heap allocations per open-url event, all threads (floor: the engine alone)", "%.1f",
        allocations("app_allocations_per_event"), allocations("floor_allocations_per_event"), "<= 30",
        [](double count, double) { return count <= 30; }));
}

void addMemoryRows(std::vector<Row>& rows, const Report& report)
{
    auto megabytes = [&](const char* counter) -> std::optional<double> {
        auto kilobytes = report.value("Events", counter);
        return kilobytes ? std::optional(*kilobytes / 1024) : std::nullopt;
    };
    auto steadyFrom = countText(report.value("Events", "steady_from"));
    auto events = countText(report.value("Events", "events"));

    rows.push_back(row("peak resident memory after " + steadyFrom + " events, MB (floor: the same events)",
        "%.1f", megabytes("app_peak_steady_kb"), megabytes("floor_peak_steady_kb"), ""));
    rows.push_back(ratioRow("peak resident memory after " + events + " events, MB (floor: the same events)",
        "%.1f", megabytes("app_peak_end_kb"), megabytes("floor_peak_end_kb"), 1.10));
    auto growth
        = row("peak resident memory growth from " + steadyFrom + " to " + events + " events, MB", "%+.1f",
            megabytes("app_growth_kb"), std::nullopt, "< 2", [](double grown, double) { return grown < 2; });
    if (auto floorGrowth = megabytes("floor_growth_kb"))
        growth.floor = format("%+.1f", *floorGrowth);
    rows.push_back(std::move(growth));
}

void print(const std::vector<Row>& rows)
{
    auto cells = [](const Row& row) {
        return std::array { &row.figure, &row.value, &row.floor, &row.ratio, &row.target, &row.met };
    };
    Row heading { "figure", "value", "floor", "ratio", "target", "met" };
    std::array<size_t, 6> widths {};
    auto widen = [&](const Row& line) {
        for (size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max(widths[i], cells(line)[i]->size());
    };
    widen(heading);
    std::ranges::for_each(rows, widen);
    auto printLine = [&](const Row& line) {
        std::string text = "|";
        for (size_t i = 0; i < widths.size(); ++i)
            text += " " + *cells(line)[i] + std::string(widths[i] - cells(line)[i]->size(), ' ') + " |";
        std::puts(text.c_str());
    };
    printLine(heading);
    std::string rule = "|";
    for (auto width : widths)
        rule += std::string(width + 2, '-') + "|";
    std::puts(rule.c_str());
    for (const auto& line : rows)
        printLine(line);
}

}

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <forwarding.json> <launch.json> <events.json>\n", argv[0]);
        return 2;
    }
    std::vector<Row> rows;
    addForwardingRows(rows, Report(argv[1]));
    addLaunchRows(rows, Report(argv[2]));
    Report events(argv[3]);
    addEventRows(rows, events);
    addMemoryRows(rows, events);
    print(rows);
    for (const auto& failure : s_failures)
        std::fprintf(stderr, "bench: %s\n", failure.c_str());
    return s_failures.empty() ? 0 : 1;
}
