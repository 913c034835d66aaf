#include "support/AppProcess.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

TEST(AppProcess, LaunchesShowsTheRootComponentAndTerminatesAtTheEndOfInput)
{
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
    EXPECT_EQ(start[0]["initialProps"], nlohmann::json::object());
    EXPECT_TRUE(start[0]["rootTag"].is_number_integer());

    auto terminated = run.linesWhere("os", "terminated");
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0]["orientationNotifications"], 0);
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

TEST(AppProcess, EndsWithTheRuntimesFatalErrorAfterLaunchWhenTheScriptBundleIsMissing)
{
    AppFolderCopy app;
    std::filesystem::remove(app.path() / "main.jsbundle");
    auto run = runApp(app.executable(), {}, "{\"type\":\"idle\"}\n");
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_THAT(run.standardError, HasSubstr("Script runtime fatal error"));
    EXPECT_EQ(run.linesWhere("os", "launched").size(), 1u) << "the launch itself still answers";
    EXPECT_TRUE(run.linesWhere("script", "start").empty());
    EXPECT_TRUE(run.linesWhere("os", "terminated").empty());
}

TEST(AppProcess, EndsWithAnUncaughtExceptionAndNoLaunchAnswerWhenTheConfigurationIsMalformed)
{
    for (const char* contents :
        { "", "<plist><dict><key>ApplicationID</key>", "\x89PNG\r\n\x1a\n binary garbage" }) {
        AppFolderCopy app;
        app.write("FirebaseConfiguration.plist", contents);
        auto run = runApp(app.executable(), {}, "");
        EXPECT_NE(run.exitStatus, 0) << contents;
        EXPECT_THAT(run.standardError, HasSubstr("uncaught exception")) << contents;
        EXPECT_TRUE(run.linesWhere("os", "launched").empty()) << contents;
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
    EXPECT_THAT(run.standardError, HasSubstr("ApplicationID"));
    EXPECT_TRUE(run.linesWhere("os", "launched").empty());
}
