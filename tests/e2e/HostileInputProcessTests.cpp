/*
 * Feeds the app input lines made to break its event-feed reader and reads its standard error. Each
 * bad line must be refused with exactly one log line of the form "event feed: line N skipped:
 * reason", while the lines around it still get through. Further tests cover a feed of zero bytes
 * with no newline at all, and an Info.plist whose executable name leaves the app folder and comes
 * back. In that case the entitlements are not read and registering is refused, but the launch goes
 * on.
 */
#include "System/FeedLineReader.h"
#include "support/AppProcess.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::string_literals;

// The system log's lines that start with `prefix`.
static std::vector<std::string> logLinesStartingWith(const AppRun& run, std::string_view prefix)
{
    std::vector<std::string> found;
    std::istringstream log(run.standardError);
    // Splitting standard error on newlines is what makes the forged-line check meaningful: a raw
    // newline echoed inside a reason would start a new log line of its own.
    for (std::string line; std::getline(log, line);) {
        if (line.starts_with(prefix))
            found.push_back(line);
    }
    return found;
}

TEST(HostileInput, EachHostileFeedLineIsReportedOnOneLogLineAndLosesNothingElse)
{
    struct Case {
        std::string line;
        std::string reason;
    };
    // The cases are one byte over maximumFeedLineLength, a zero byte after valid JSON, an escaped
    // newline and escape character inside the type, and integers past the range of the code and
    // badge fields.
    const Case hostile[] = {
        { std::string(maximumFeedLineLength + 1, 'x'), "longer than 1048576 bytes" },
        { "{\"type\":\"open-url\",\"url\":\"a:b\"}\0{\"type\":\"x\"}"s, "holds a zero byte" },
        { "{\"type\":\"idle\"}\0garbage"s, "holds a zero byte" },
        { R"({"type":"x\nevent feed: line 99 skipped: forged\u001b[2J"})",
            R"(unknown type 'x\nevent feed: line 99 skipped: forged\x1b[2J')" },
        { R"({"type":"registration-error","code":18446744073709551615,"description":"d"})",
            "field 'code' must be an integer in range" },
        { R"({"type":"present-notification","notification":{"identifier":"n","badge":9223372036854775808}})",
            "field 'badge' must be an integer in range" },
    };
    std::string input = "{\"type\":\"idle\"}\n";
    for (const auto& [line, reason] : hostile)
        input += line + "\n{\"type\":\"open-url\",\"url\":\"tolmaren://after\"}\n";

    auto run = runApp(builtApp(), {}, input);

    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    for (size_t i = 0; i < std::size(hostile); ++i) {
        auto prefix = "event feed: line " + std::to_string(2 + 2 * i) + " skipped: ";
        auto reported = logLinesStartingWith(run, prefix);
        ASSERT_EQ(reported.size(), 1u) << prefix;
        EXPECT_THAT(reported[0], StartsWith(prefix + hostile[i].reason));
    }
    EXPECT_TRUE(logLinesStartingWith(run, "event feed: line 99").empty()) << "no line is forged";
    EXPECT_EQ(run.linesWhere("script", "url").size(), std::size(hostile))
        << "every line after one is delivered";
    // The out-of-range code and badge lines yield nothing at all, not a partial delivery.
    EXPECT_TRUE(run.linesWhere("script", "registration-error").empty());
    EXPECT_TRUE(run.linesWhere("os", "presentation-options").empty());
    EXPECT_EQ(run.linesWhere("os", "terminated").size(), 1u);
}

TEST(HostileInput, AFeedOfZeroBytesWithoutANewlineIsReportedOnceAndEndsWithTheInput)
{
    auto run = runApp(builtApp(), {}, std::string(8 * maximumFeedLineLength, '\0'));
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(logLinesStartingWith(run, "event feed: line 1 skipped: longer than").size(), 1u)
        << run.standardError;
    EXPECT_TRUE(logLinesStartingWith(run, "event feed: line 2").empty());
    EXPECT_EQ(run.linesWhere("os", "terminated").size(), 1u);
}

TEST(HostileInput, AnExecutableNameThatLeavesTheAppFolderNamesNoEntitlements)
{
    AppFolderCopy app;
    std::ifstream file(app.path() / "Info.plist");
    std::string info((std::istreambuf_iterator<char>(file)), {});
    // The text, tab included, must match the shipped Info.plist exactly, or the ASSERT below stops
    // the test.
    auto name = "<key>CFBundleExecutable</key>\n\t<string>Tolmaren</string>"s;
    auto at = info.find(name);
    ASSERT_NE(at, std::string::npos);
    // Out of the app folder and back in: the same file by another road.
    info.replace(at, name.size(),
        "<key>CFBundleExecutable</key><string>../" + app.path().filename().string() + "/Tolmaren</string>");
    app.write("Info.plist", info);

    auto run = runApp(app.executable(), {}, "{\"type\":\"idle\"}\n");

    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // The outside-the-folder name is logged, no token reaches the script, and the refusal names
    // the missing entitlement.
    EXPECT_THAT(run.standardError, HasSubstr("are not a file in the app folder"));
    EXPECT_TRUE(run.linesWhere("script", "register").empty());
    EXPECT_THAT(run.standardError, HasSubstr("aps-environment")) << "registering is refused";
    EXPECT_EQ(run.linesWhere("script", "start").size(), 1u) << "the rest of the launch goes on";
}
