/*
 * Runs the built app, or a copy of its folder with one file changed, and checks how the launch
 * goes. It checks the window and root view the app reports, the script side's start line,
 * termination at the end of input, and how bad feed lines, launch arguments, script bundles and
 * property lists are reported. A missing bundle, a malformed configuration or an identifier the
 * library rejects must end the process with a nonzero status. Bad feed lines, other unreadable
 * property lists and invalid arguments are reported, and the app runs on.
 */
#include "support/AppProcess.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

TEST(AppProcess, LaunchesShowsTheRootComponentAndTerminatesAtTheEndOfInput)
{
    // Empty input: the end of input alone must make the app terminate.
    auto run = runApp(builtApp(), {}, "");
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;

    auto launched = run.linesWhere("os", "launched");
    ASSERT_EQ(launched.size(), 1u) << run.standardError;
    EXPECT_EQ(launched[0]["answer"], true);
    const auto& window = launched[0]["window"];
    EXPECT_EQ(window["key"], true);
    EXPECT_EQ(window["visible"], true);
    EXPECT_EQ(window["rootViewController"], "UIViewController");
    EXPECT_EQ(window["rootViewClass"], "RootView");
    EXPECT_EQ(window["rootViewFrameIsWindow"], true);
    EXPECT_EQ(window["rootViewBackgroundColor"], "systemBackgroundColor");

    auto start = run.linesWhere("script", "start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["component"], "Tolmaren");
    // With no launch arguments, the initial props are an empty object.
    EXPECT_EQ(start[0]["initialProps"], nlohmann::json::object());
    EXPECT_TRUE(start[0]["rootViewId"].is_number_integer());

    auto terminated = run.linesWhere("os", "terminated");
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0]["orientationNotifications"], 0);
    // indexOf returns a long; index + 1 equal to the line count means terminated is the very last
    // output line.
    EXPECT_EQ(run.indexOf("os", "terminated") + 1, static_cast<long>(run.lines.size()))
        << "termination is the last line";
}

TEST(AppProcess, ReportsABadFeedLineWithItsNumberAndGoesOn)
{
    auto run = runApp(builtApp(), {}, "oops\n{\"type\":\"terminate\"}\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_THAT(run.standardError, HasSubstr("line 1"));
    EXPECT_EQ(run.linesWhere("os", "terminated").size(), 1u);
}

// The bundle is UTF-8 and runs whole: a stray byte that is not UTF-8, or a U+0000, neither stops it nor
// empties it.
TEST(AppProcess, RunsABundleHoldingBytesThatAreNotUTF8OrAZeroCharacter)
{
    // The second prefix is built with an explicit length of 16 because the string is cut at its \0
    // without one; \xE9 alone in the first is not valid UTF-8.
    for (const auto& prefix : { std::string("// caf\xE9\n"), std::string("var zero = '\0';\n", 16) }) {
        AppFolderCopy app;
        std::ifstream shipped(app.path() / "main.jsbundle", std::ios::binary);
        // The shipped bundle is read in binary mode and the prefix placed before it, so the rest
        // of the script is unchanged.
        std::string bundle((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
        app.write("main.jsbundle", prefix + bundle);
        auto run = runApp(app.executable(), {}, "");
        EXPECT_EQ(run.exitStatus, 0) << prefix << run.standardError;
        EXPECT_EQ(run.linesWhere("script", "start").size(), 1u) << prefix << run.standardError;
    }
}

TEST(AppProcess, EndsWithTheRuntimesFatalErrorAfterLaunchWhenTheScriptBundleIsMissing)
{
    // The end of the feed, however it comes, waits for the error.
    for (const char* feed : { "{\"type\":\"idle\"}\n", "{\"type\":\"terminate\"}\n", "" }) {
        SCOPED_TRACE(feed);
        AppFolderCopy app;
        std::filesystem::remove(app.path() / "main.jsbundle");
        auto run = runApp(app.executable(), {}, feed);
        // The launch answer still appears, but the script never starts and no orderly termination
        // is reported.
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_THAT(run.standardError, HasSubstr("Script runtime fatal error"));
        EXPECT_EQ(run.linesWhere("os", "launched").size(), 1u) << "the launch itself still answers";
        EXPECT_TRUE(run.linesWhere("script", "start").empty());
        EXPECT_TRUE(run.linesWhere("os", "terminated").empty());
    }
}

// `levels` arrays, each inside the one before, as the value of the key "a".
static std::string deeplyNestedList(int levels)
{
    // For levels = 2 this gives
    // <plist><dict><key>a</key><array><array></array></array></dict></plist>.
    std::string list = "<plist><dict><key>a</key>";
    for (int i = 0; i < levels; ++i)
        list += "<array>";
    for (int i = 0; i < levels; ++i)
        list += "</array>";
    return list + "</dict></plist>";
}

static std::string sharedReferencesList()
{
    // If the corpus file cannot be opened, the result is an empty string, and the case then fails
    // on its reason rather than silently passing.
    std::ifstream file(
        std::string(TOLMAREN_SOURCE_DIR) + "/fuzz/corpus/property_list/shared-references.bplist",
        std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(AppProcess, EndsWithAnUncaughtExceptionAndNoLaunchAnswerWhenTheConfigurationIsMalformed)
{
    struct Case {
        std::string name;
        std::string contents;
        std::string reason;
    } cases[] = {
        { "empty", "", "it is empty" },
        { "cut short", "<plist><dict><key>ApplicationID</key>", "it is not a property list" },
        { "binary garbage", "\x89PNG\r\n\x1a\n binary garbage", "it is not a property list" },
        { "40,000 nested arrays", deeplyNestedList(40000), "it is nested deeper than 64 levels" },
        { "binary, shared references", sharedReferencesList(), "it holds more than 100000 values" },
    };
    // Each case writes a fresh folder copy, so one bad configuration never leaks into the next.
    for (const auto& c : cases) {
        AppFolderCopy app;
        app.write("FirebaseConfiguration.plist", c.contents);
        auto run = runApp(app.executable(), {}, "");
        EXPECT_NE(run.exitStatus, 0) << c.name;
        EXPECT_THAT(run.standardError, HasSubstr("uncaught exception")) << c.name;
        EXPECT_THAT(run.standardError,
            HasSubstr("FirebaseConfiguration.plist is not a readable property list dictionary: " + c.reason))
            << c.name;
        // No launched line at all: the exception comes before the launch can answer.
        EXPECT_TRUE(run.linesWhere("os", "launched").empty()) << c.name;
    }
}

// The app's other property lists are read as the configuration is; one that cannot be read is
// reported and the app runs on without it.
TEST(AppProcess, ReportsAnInformationListOrEntitlementsBeyondTheBoundsAndRunsOn)
{
    // These use the same 40,000-level nesting as the configuration case, but here the report only
    // goes to the log, and both launch and termination still happen.
    struct Case {
        std::string file;
        std::string report;
    } cases[] = {
        { "Info.plist",
            "Info.plist is not a readable property list dictionary (it is nested deeper than 64 levels)" },
        { "Tolmaren.entitlements",
            "entitlements are not a readable property list dictionary (it is nested deeper than 64 levels)" },
    };
    for (const auto& c : cases) {
        AppFolderCopy app;
        app.write(c.file, deeplyNestedList(40000));
        auto run = runApp(app.executable(), {}, "{\"type\":\"idle\"}\n");
        EXPECT_EQ(run.exitStatus, 0) << c.file << run.standardError;
        EXPECT_THAT(run.standardError, HasSubstr(c.report)) << c.file;
        EXPECT_EQ(run.linesWhere("os", "launched").size(), 1u) << c.file;
        EXPECT_EQ(run.linesWhere("os", "terminated").size(), 1u) << c.file;
    }
}

TEST(AppProcess, BadFeedLinesAreReportedOneByOneAndLoseNothingElse)
{
    std::string input = "{\"type\":\"idle\"}\n"
                        "{\"type\":\"open-url\",\"url\":\"tolmaren://one\"}\n"
                        "{\"type\":\"open-url\",\"url\":\n"
                        "{\"type\":\"shake\"}\n"
                        "{\"type\":\"open-url\"}\n"
                        "{\"type\":\"registration-token\",\"deviceToken\":\"xyz1\"}\n"
                        "{\"type\":\"open-url\",\"url\":\"not a url\"}\n"
                        "{\"type\":\"registration-error\",\"code\":\"7\",\"description\":\"d\"}\n"
                        "{\"type\":\"open-url\",\"url\":\"tolmaren://two\"}\n";
    auto run = runApp(builtApp(), {}, input);
    EXPECT_EQ(run.exitStatus, 0);
    for (int line = 3; line <= 8; ++line)
        EXPECT_THAT(run.standardError, HasSubstr("line " + std::to_string(line) + " skipped")) << line;
    EXPECT_THAT(run.standardError, ::testing::Not(HasSubstr("line 9 skipped")));
    auto urls = run.linesWhere("script", "url");
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0]["url"], "tolmaren://one");
    EXPECT_EQ(urls[1]["url"], "tolmaren://two");
}

TEST(AppProcess, LaunchArgumentsThatAreNotValidAreReportedAndLeftOut)
{
    // --verbose is unknown, the --launch-notification value is not a JSON object, and --launch-url
    // is valid; the valid argument must survive the two bad ones.
    auto run = runApp(builtApp(),
        { "--verbose", "--launch-notification", "{not json", "--launch-url", "tolmaren://kept" }, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_THAT(run.standardError, HasSubstr("'--verbose'"));
    EXPECT_THAT(run.standardError, HasSubstr("--launch-notification is not a JSON object"));
    auto initial = run.linesWhere("script", "initial-url");
    ASSERT_EQ(initial.size(), 1u);
    EXPECT_EQ(initial[0]["url"], "tolmaren://kept");
    auto notification = run.linesWhere("script", "initial-notification");
    ASSERT_EQ(notification.size(), 1u);
    // The refused notification is still reported to the script side, as null rather than left out.
    EXPECT_TRUE(notification[0]["notification"].is_null());
}

TEST(AppProcess, AnInvalidApplicationIdentifierEndsTheLaunchWithTheLibrarysException)
{
    AppFolderCopy app;
    app.write("FirebaseConfiguration.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ApplicationID</key><string>1:123:android:0123456789abcdef</string>
<key>BundleID</key><string>org.tolmaren.app</string></dict></plist>)");
    auto run = runApp(app.executable(), {}, "");
    EXPECT_NE(run.exitStatus, 0);
    // The failure must name the offending key, and the launch never answers.
    EXPECT_THAT(run.standardError, HasSubstr("ApplicationID"));
    EXPECT_TRUE(run.linesWhere("os", "launched").empty());
}
