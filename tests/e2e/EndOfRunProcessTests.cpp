/*
 * Runs the built app as a child process, feeds it events as lines on standard input and checks how
 * each run ends: on a terminate event, at end of input, on a signal, with a script stuck or slow
 * on its thread, or with standard output that cannot be written. Output lines are looked up
 * through AppRun by source and type, and the termination line must appear once and last. The
 * TOLMAREN_IDLE_WAIT variable sets the bound after which the app reports a busy script thread or
 * tasks that have stopped finishing.
 */
#include "support/AppProcess.h"
#include "support/TemporaryFolder.h"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

using ::testing::HasSubstr;

// How the app ends: every event before the end is handled once and in full,
// the `terminated` line is the last line, whoever asked for the end.

static std::string remoteNotifications(int count)
{
    // Each notification carries its position as userInfo order, so count 3 gives orders 0, 1 and
    // 2, and a received notification can be traced back to its place in the feed.
    std::string feed = "{\"type\":\"idle\"}\n";
    for (int i = 0; i < count; ++i)
        feed += "{\"type\":\"remote-notification\",\"userInfo\":{\"order\":" + std::to_string(i) + "}}\n";
    return feed;
}

// Each notification the script side received once, and answered, before the last line.
static void expectEveryNotificationOnceBeforeTheEnd(const AppRun& run, size_t expected)
{
    long terminated = run.indexOf("os", "terminated");
    // The termination line's index plus one equals the line count only when that line is the last
    // one.
    ASSERT_EQ(terminated + 1, static_cast<long>(run.lines.size())) << "termination is the last line";
    EXPECT_EQ(run.linesWhere("os", "terminated").size(), 1u);
    std::map<std::string, int> seen;
    std::set<int> orders;
    for (const auto& line : run.linesWhere("script", "remote-notification")) {
        // Counting by deliveryId catches a notification delivered twice, and the set of orders
        // catches one that was never delivered; one fetch completion per notification shows that
        // each one was also answered.
        ++seen[line["notification"]["deliveryId"].get<std::string>()];
        orders.insert(line["notification"]["order"].get<int>());
    }
    for (const auto& [deliveryId, times] : seen)
        EXPECT_EQ(times, 1) << deliveryId;
    EXPECT_EQ(orders.size(), expected);
    EXPECT_EQ(run.linesWhere("os", "fetch-completion").size(), expected);
}

TEST(EndOfRun, EveryEventBeforeTheEndIsHandledOnceAndBeforeTheLastLine)
{
    struct Case {
        const char* name;
        const char* end;
    };
    for (auto [name, end] :
        { Case { "a terminate line", "{\"type\":\"terminate\"}\n" }, Case { "the end of input", "" } }) {
        // Each ending is repeated five times, since a race between the end and the queued
        // notifications may show up only in some runs.
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto run = runApp(builtApp(), {}, remoteNotifications(150) + end);
            SCOPED_TRACE(name);
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            expectEveryNotificationOnceBeforeTheEnd(run, 150);
        }
    }
}

TEST(EndOfRun, ASignalEndsTheAppInOrderAsTerminateDoes)
{
    for (int signalNumber : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(strsignal(signalNumber));
        // The feed stays open: only the signal ends the app.
        AppRunSetup setup;
        // Signals once the text of the last of the 20 notifications, order 19, has appeared, so
        // every event was read before the signal arrives.
        setup.waitFor = "\"order\":19";
        setup.then = [&](pid_t app) { kill(app, signalNumber); };
        auto run = runApp(builtApp(), remoteNotifications(20), setup);
        // Not signaled and status 0: the app handles the signal and exits normally instead of
        // being killed by it.
        EXPECT_FALSE(run.signaled);
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        expectEveryNotificationOnceBeforeTheEnd(run, 20);
        auto terminated = run.linesWhere("os", "terminated");
        ASSERT_EQ(terminated.size(), 1u);
        // A count of 0 in the termination line shows that the delegate's termination callback ran
        // and undid the launch's request.
        EXPECT_EQ(terminated[0]["orientationNotifications"], 0) << "the delegate heard of the end";
    }
}

TEST(EndOfRun, AScriptThatNeverReturnsIsReportedAndTheAppStillEnds)
{
    struct Case {
        const char* bundle;
        const char* feed;
    };
    const char* spins = R"(Runtime.registerComponent("Tolmaren", () => { for (;;) {} });)";
    // Writing all the while: nothing may follow the last line.
    const char* writes
        = R"(Runtime.registerComponent("Tolmaren", () => { for (;;) console.log('{"script":"tick"}'); });)";
    // The spinning script meets an idle feed, an empty feed that ends the input, and a terminate
    // event; the writing script checks that its ticks stop before the termination line.
    for (auto [bundle, feed] : { Case { spins, "{\"type\":\"idle\"}\n" }, Case { spins, "" },
             Case { spins, "{\"type\":\"terminate\"}\n" }, Case { writes, "{\"type\":\"idle\"}\n" } }) {
        SCOPED_TRACE(std::string(bundle) + " fed " + feed);
        AppFolderCopy app;
        app.write("main.jsbundle", bundle);
        // A 0.3 s bound brings the busy report quickly; each case must still exit with 0 and end
        // with a single termination line, although the script never returns.
        auto run = runApp(app.executable(), {}, feed, { "TOLMAREN_IDLE_WAIT=0.3" });
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_THAT(run.standardError, HasSubstr("the script thread has been busy for 0.3 s"));
        ASSERT_EQ(run.linesWhere("os", "terminated").size(), 1u);
        EXPECT_EQ(run.indexOf("os", "terminated") + 1, static_cast<long>(run.lines.size()));
    }
}

TEST(EndOfRun, AFeedThatOutrunsAStuckScriptWaitsForItOnceAndTheAppStillEnds)
{
    // Twice the feed's bound: after the wait gives up once, the feed reads on without waiting again.
    AppFolderCopy app;
    app.write("main.jsbundle", R"(Runtime.registerComponent("Tolmaren", () => {
        Runtime.addListener("DeepLinkManager", "url", () => { for (;;) {} });
    });)");
    std::string feed = "{\"type\":\"idle\"}\n";
    for (int i = 0; i < 2048; ++i)
        feed += "{\"type\":\"open-url\",\"url\":\"tolmaren://" + std::to_string(i) + "\"}\n";
    auto run = runApp(app.executable(), {}, feed, { "TOLMAREN_IDLE_WAIT=0.3" });
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const std::string report = "tasks are waiting and none has finished for 0.3 s";
    auto first = run.standardError.find(report);
    EXPECT_NE(first, std::string::npos) << run.standardError;
    // Searching again after the first match proves a single report: after giving up once, the feed
    // reads the remaining events without waiting.
    EXPECT_EQ(run.standardError.find(report, first + 1), std::string::npos) << "reported once";
    // Each link gets an answer even though the script's listener never returns.
    EXPECT_EQ(run.linesWhere("os", "answer").size(), 2048u) << "every link answered";
    EXPECT_EQ(run.indexOf("os", "terminated") + 1, static_cast<long>(run.lines.size()));
}

TEST(EndOfRun, AScriptThatIsSlowButMovesIsWaitedFor)
{
    // Ten steps of 0.4 s outlast the 3 s bound together, never one by one; the
    // bound is wide so that a loaded machine or a sanitizer cannot stretch
    // the launch past it.
    AppFolderCopy app;
    app.write("main.jsbundle", R"(
Runtime.registerComponent("Tolmaren", () => {
    Runtime.addListener("DeepLinkManager", "url", ({ url }) => {
        const until = Date.now() + 400;
        while (Date.now() < until) {}
        console.log(JSON.stringify({ script: "url", url }));
    });
});)");
    std::string feed = "{\"type\":\"idle\"}\n";
    for (int i = 0; i < 10; ++i)
        feed += "{\"type\":\"open-url\",\"url\":\"tolmaren://" + std::to_string(i) + "\"}\n";
    // Each step of 0.4 s stays under the 3 s bound while the ten together take 4 s, so no busy
    // report means the bound applies to each step and not to the whole run.
    auto run = runApp(app.executable(), {}, feed, { "TOLMAREN_IDLE_WAIT=3" });
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_THAT(run.standardError, ::testing::Not(HasSubstr("busy")));
    EXPECT_EQ(run.linesWhere("script", "url").size(), 10u);
    EXPECT_EQ(run.indexOf("os", "terminated") + 1, static_cast<long>(run.lines.size()));
}

TEST(EndOfRun, OutputThatCannotBeWrittenIsReportedOnceAndEndsWithAFailure)
{
    struct Case {
        ChildOutput output;
        const char* reason;
    };
    // Three ways standard output can fail, each paired with the system error text expected in the
    // report.
    for (auto [output, reason] : { Case { ChildOutput::Closed, "Bad file descriptor" },
             Case { ChildOutput::Full, "No space left on device" },
             Case { ChildOutput::ReaderGone, "Broken pipe" } }) {
        SCOPED_TRACE(reason);
        AppRunSetup setup;
        setup.output = output;
        auto run = runApp(builtApp(), remoteNotifications(5), setup);
        EXPECT_FALSE(run.signaled);
        // Not signaled even when the reader is gone, so the app is not killed by a broken-pipe
        // signal; instead it exits with a failure status.
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_THAT(
            run.standardError, HasSubstr(std::string("standard output cannot be written (") + reason));
        auto first = run.standardError.find("standard output cannot");
        EXPECT_EQ(run.standardError.find("standard output cannot", first + 1), std::string::npos)
            << "reported once";
    }
}

TEST(EndOfRun, StandardOutputClosedAtStartIsHeldSoThatNoFileTheAppOpensTakesItsPlace)
{
    std::string heldBy;
    AppRunSetup setup;
    setup.output = ChildOutput::Closed;
    setup.waitFor = "standard output cannot be written";
    setup.then = [&](pid_t app) {
        // Reads where descriptor 1 points through /proc, which is Linux only; /dev/null there
        // shows that the app filled the closed slot itself, so a file it opens later cannot take
        // descriptor 1.
        heldBy = std::filesystem::read_symlink("/proc/" + std::to_string(app) + "/fd/1");
        kill(app, SIGTERM);
    };
    auto run = runApp(builtApp(), "{\"type\":\"idle\"}\n", setup);
    EXPECT_EQ(heldBy, "/dev/null");
    // Non-zero although a signal alone ends a run with 0, because the output failure was already
    // reported.
    EXPECT_NE(run.exitStatus, 0);
}
