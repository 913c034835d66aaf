/*
 * Runs the built app as a child process, writes JSON event lines to its input, and checks the JSON
 * lines it writes back. Lines keyed "os" are what the app answers the system, and lines keyed
 * "script" are what the bundle's script side receives. runWithEvents writes an idle line first and
 * another after every event. The tests cover notification presentation and responses, push tokens
 * and registration errors, remote notifications with their fetch completion, opened URLs,
 * continued activities, and the URL the app was launched with.
 */
#include "support/AppProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <regex>

// The app as a process, fed events after its script side has started
// listening (the first `idle`), read through its output lines.

static AppRun runWithEvents(
    const std::vector<std::string>& events, const std::vector<std::string>& arguments = {})
{
    std::string input = "{\"type\":\"idle\"}\n";
    // For events {A, B} the input becomes idle, A, idle, B, idle: one idle line before everything
    // and one after each event.
    for (const auto& event : events)
        input += event + "\n{\"type\":\"idle\"}\n";
    // The arguments go to the app's command line; the initial-URL test below passes --launch-url
    // and --launch-activity this way.
    return runApp(builtApp(), arguments, input);
}

TEST(NotificationEvents, AForegroundNotificationIsPresentedWithBadgeSoundAndAlert)
{
    auto run = runWithEvents(
        { R"({"type":"present-notification","notification":{"identifier":"n1","title":"Hi","userInfo":{}}})" });
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // With an empty userInfo only one presentation-options line appears, unlike the next test,
    // where a messaging id in userInfo adds a second.
    auto options = run.linesWhere("os", "presentation-options");
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0]["value"], 7);
}

TEST(NotificationEvents, AMessagingServiceNotificationIsAnsweredByTheModuleFirstThenByTheDelegate)
{
    // The gcm.message_id key in userInfo is the only difference from the previous test's
    // notification, and it doubles the presentation answers.
    auto run = runWithEvents(
        { R"({"type":"present-notification","notification":{"identifier":"n2","userInfo":{"gcm.message_id":"m-1"}}})" });
    auto options = run.linesWhere("os", "presentation-options");
    // Order matters: the module's answer 0 must come before the delegate's 7.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0]["value"], 0);
    EXPECT_EQ(options[1]["value"], 7);
    // The script side still receives this notification as exactly one message line.
    EXPECT_EQ(run.linesWhere("script", "message").size(), 1u);
}

TEST(NotificationEvents, AResponseReachesTheScriptSideAndIsCompletedOnce)
{
    auto run = runWithEvents(
        { R"({"type":"notification-response","actionIdentifier":"reply","userText":"on my way",)"
          R"("notification":{"identifier":"n3","title":"Ping","userInfo":{"thread":"t1"}}})" });
    // The completion of the response is reported to the system exactly once, not once per
    // participant.
    EXPECT_EQ(run.linesWhere("os", "response-completed").size(), 1u);
    auto notifications = run.linesWhere("script", "notification");
    ASSERT_EQ(notifications.size(), 1u);
    // actionIdentifier and userText sit beside the notification in the event, yet the script side
    // sees them merged with the notification's own fields into one description.
    const auto& description = notifications[0]["notification"];
    EXPECT_EQ(description["actionIdentifier"], "reply");
    EXPECT_EQ(description["userText"], "on my way");
    EXPECT_EQ(description["identifier"], "n3");
    EXPECT_EQ(description["userInfo"]["thread"], "t1");
}

TEST(PushEvents, DeviceTokensReachTheScriptSideAsLowercaseHexadecimal)
{
    // The second token is empty, the edge case of the hexadecimal conversion: it must arrive as an
    // empty string rather than be dropped.
    auto run = runWithEvents({ R"({"type":"registration-token","deviceToken":"00FF10"})",
        R"({"type":"registration-token","deviceToken":""})" });
    std::vector<std::string> tokens;
    for (const auto& line : run.linesWhere("script", "register"))
        tokens.push_back(line["token"]);
    // Each token is searched for rather than compared by position, so their order and any other
    // register lines do not matter; 00FF10 must arrive lowercased as 00ff10.
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), "00ff10"), tokens.end());
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), ""), tokens.end());
}

TEST(PushEvents, ARegistrationFailureReachesTheScriptSideWithItsCodeAndDescription)
{
    auto run = runWithEvents(
        { R"({"type":"registration-error","code":3010,"description":"remote notifications are not supported"})" });
    auto errors = run.linesWhere("script", "registration-error");
    ASSERT_EQ(errors.size(), 1u);
    // The code passes through unchanged, and the event's description field arrives as the script
    // side's message.
    EXPECT_EQ(errors[0]["code"], 3010);
    EXPECT_EQ(errors[0]["message"], "remote notifications are not supported");
}

TEST(PushEvents, ARemoteNotificationReachesTheScriptSideWhichFinishesIt)
{
    auto run = runWithEvents(
        { R"({"type":"remote-notification","userInfo":{"aps":{"content-available":1},"order":42}})" });
    auto notifications = run.linesWhere("script", "remote-notification");
    ASSERT_EQ(notifications.size(), 1u);
    const auto& payload = notifications[0]["notification"];
    // The payload reaches the script side as sent, with no remote key added, plus a deliveryId
    // string of exactly 36 characters.
    EXPECT_EQ(payload["aps"]["content-available"], 1);
    EXPECT_EQ(payload["order"], 42);
    EXPECT_FALSE(payload.contains("remote"));
    EXPECT_EQ(payload["deliveryId"].get<std::string>().size(), 36u);
    // The system's fetch handler is called exactly once, with result 0.
    auto completions = run.linesWhere("os", "fetch-completion");
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0]["result"], 0);
}

TEST(PushEvents, TheLaunchAsksForRegistrationAndTheSignedAppGetsATokenTheUnsignedOneAnError)
{
    // A bundle that listens for the outcome, then asks for it once more through the push module:
    // the launch's own outcome may come before any script listens.
    static constexpr const char* bundle = R"JS(
        "use strict";
        const report = (what, details) => console.log(JSON.stringify({ script: what, ...details }));
        Runtime.registerComponent("Tolmaren", () => {
            Runtime.addListener("PushNotificationModule", "register", ({ token }) => report("register", { token }));
            Runtime.addListener("PushNotificationModule", "registrationError", ({ message, code }) =>
                report("registration-error", { message, code }));
            Runtime.modules.PushNotificationModule.askPermission(() => {});
        });
    )JS";
    // Both passes run the same bundle, and only the entitlements file differs between them.
    for (bool signedForPush : { true, false }) {
        SCOPED_TRACE(signedForPush ? "signed for push" : "signed without the push entitlement");
        AppFolderCopy app;
        app.write("main.jsbundle", bundle);
        // An empty dictionary as entitlements holds no aps-environment key, which the error
        // message and the log below are expected to name.
        if (!signedForPush)
            app.write("Tolmaren.entitlements",
                R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict/></plist>)");

        // Only an idle line is fed, so every registration outcome here comes from the app's own
        // two requests.
        auto run = runApp(app.executable(), {}, "{\"type\":\"idle\"}\n");

        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_EQ(run.linesWhere("os", "registration-requested").size(), 2u)
            << "one request when launching has finished, one for the script side";
        auto tokens = run.linesWhere("script", "register");
        auto errors = run.linesWhere("script", "registration-error");
        if (signedForPush) {
            // ASSERT_GE rather than EQ: one or two outcomes may reach the script, but each one
            // must be a token of 64 lowercase hexadecimal digits.
            ASSERT_GE(tokens.size(), 1u) << run.standardError;
            for (const auto& line : tokens)
                EXPECT_TRUE(std::regex_match(line["token"].get<std::string>(), std::regex("[0-9a-f]{64}")))
                    << line;
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_GE(errors.size(), 1u) << run.standardError;
            for (const auto& line : errors) {
                // Every error reaching the script carries code 3000, and its message names the
                // missing key.
                EXPECT_EQ(line["code"], 3000);
                EXPECT_NE(line["message"].get<std::string>().find("aps-environment"), std::string::npos);
            }
            EXPECT_TRUE(tokens.empty());
            EXPECT_NE(run.standardError.find("aps-environment"), std::string::npos)
                << "the messaging part logs the refusal";
        }
    }
}

TEST(LinkEvents, AnOpenedURLReachesTheScriptSideAndTheSystemGetsYes)
{
    auto run = runWithEvents({ R"({"type":"open-url","url":"tolmaren://a?b=1"})" });
    auto urls = run.linesWhere("script", "url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0]["url"], "tolmaren://a?b=1");
    // Exactly one answer reaches the system, tagged with the callback it answers and the value
    // true.
    auto answers = run.linesWhere("os", "answer");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["to"], "open-url");
    EXPECT_EQ(answers[0]["value"], true);
}

TEST(LinkEvents, AnActivityOfAnotherTypeDeliversNothingAndTheSystemStillGetsYes)
{
    // The first activity is not of the browsing-web type and carries no webpage URL, so only the
    // second yields a URL line.
    auto run = runWithEvents({ R"({"type":"continue-activity","activityType":"org.tolmaren.app.view"})",
        R"({"type":"continue-activity","activityType":"NSUserActivityTypeBrowsingWeb","webpageURL":"https://links.example/x"})" });
    auto urls = run.linesWhere("script", "url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0]["url"], "https://links.example/x");
    auto answers = run.linesWhere("os", "answer");
    // Both activities are answered true, so a true answer alone does not show that a URL was
    // delivered.
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& answer : answers)
        EXPECT_EQ(answer["value"], true);
    // The restoration handler is called for neither activity.
    EXPECT_TRUE(run.linesWhere("os", "restoration-handler-called").empty());
}

TEST(LinkEvents, TheInitialURLIsTheOneThatLaunchedTheApp)
{
    struct Case {
        std::vector<std::string> arguments;
        nlohmann::json expected;
    };
    // Expected is null where no link launched the app: an activity of another type, or no
    // arguments at all.
    for (const auto& [arguments, expected] : {
             Case { { "--launch-url", "https://links.example/x" }, "https://links.example/x" },
             Case { { "--launch-activity", "NSUserActivityTypeBrowsingWeb", "https://links.example/y" },
                 "https://links.example/y" },
             Case { { "--launch-activity", "org.tolmaren.app.view", "https://links.example/z" }, nullptr },
             Case { {}, nullptr },
         }) {
        // A later open-url event is fed so the test shows the initial URL stays the launch one
        // rather than the latest.
        auto run = runWithEvents({ R"({"type":"open-url","url":"tolmaren://later"})" }, arguments);
        auto initial = run.linesWhere("script", "initial-url");
        ASSERT_EQ(initial.size(), 1u);
        EXPECT_EQ(initial[0]["url"], expected);
    }
}
