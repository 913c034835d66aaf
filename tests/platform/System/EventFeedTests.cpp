#include "System/EventFeed.h"
#include "System/LaunchOptions.h"

#include "Foundation/NSUserActivity.h"
#include "UIKit/UIApplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

TEST(EventFeed, ReadsEveryKnownTypeWithItsFields)
{
    for (auto line :
        {
            R"({"type":"open-url","url":"tolmaren://a","options":{"k":1}})",
            R"({"type":"open-url","url":"tolmaren://a"})",
            R"({"type":"continue-activity","activityType":"NSUserActivityTypeBrowsingWeb","webpageURL":"https://links.example/x"})",
            R"({"type":"continue-activity","activityType":"org.tolmaren.app.view"})",
            R"({"type":"registration-token","deviceToken":"00ff10"})",
            R"({"type":"registration-token","deviceToken":""})",
            R"({"type":"registration-error","code":3000,"description":"no entitlement"})",
            R"({"type":"remote-notification","userInfo":{"aps":{"content-available":1}}})",
            R"({"type":"present-notification","notification":{"identifier":"n1","title":"t","userInfo":{}}})",
            R"({"type":"notification-response","actionIdentifier":"reply","userText":"hi","notification":{"identifier":"n1"}})",
        }) {
        auto read = readFeedLine(line);
        EXPECT_EQ(read.kind, FeedLine::Kind::Event) << line << ": " << read.reason;
        EXPECT_TRUE(read.deliver) << line;
    }
    EXPECT_EQ(readFeedLine(R"({"type":"idle"})").kind, FeedLine::Kind::Idle);
    EXPECT_EQ(readFeedLine(R"({"type":"terminate"})").kind, FeedLine::Kind::Terminate);
}

TEST(EventFeed, RefusesBadLinesWithAReasonThatNamesTheFault)
{
    struct Case {
        const char* line;
        const char* reason;
    };
    for (auto [line, reason] : {
             Case { "oops", "not valid JSON" },
             Case { R"({"type":"open-url","url":"tolmaren://a")", "not valid JSON" },
             Case { "[1,2]", "not a JSON object" },
             Case { R"({"kind":"idle"})", "missing field 'type'" },
             Case { R"({"type":7})", "field 'type' must be a string" },
             Case { R"({"type":"shake"})", "unknown type 'shake'" },
             Case { R"({"type":"open-url"})", "missing field 'url'" },
             Case { R"({"type":"open-url","url":"not a url"})", "field 'url' is not a valid URL" },
             Case { R"({"type":"open-url","url":"tolmaren://a","options":[1]})",
                 "field 'options' must be an object" },
             Case { R"({"type":"registration-token","deviceToken":"0g"})", "hexadecimal" },
             Case { R"({"type":"registration-token","deviceToken":"abc"})", "even number" },
             Case { R"({"type":"registration-error","code":"3000","description":"x"})",
                 "field 'code' must be an integer" },
             Case { R"({"type":"remote-notification"})", "missing field 'userInfo'" },
             Case { R"({"type":"present-notification","notification":{"title":"t"}})",
                 "missing field 'identifier'" },
             Case { R"({"type":"notification-response","notification":{"identifier":"n"}})",
                 "missing field 'actionIdentifier'" },
         }) {
        auto read = readFeedLine(line);
        EXPECT_EQ(read.kind, FeedLine::Kind::Refused) << line;
        EXPECT_THAT(read.reason, HasSubstr(reason)) << line;
    }
}

static RefPtr<NSDictionary> optionsFrom(std::vector<std::string> words)
{
    words.insert(words.begin(), "Tolmaren");
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return launchOptionsFromArguments(static_cast<int>(words.size()), argv.data());
}

TEST(LaunchOptions, AreNilWithoutArgumentsAndCarryWhatTheArgumentsSay)
{
    EXPECT_EQ(optionsFrom({}), nullptr);

    auto url = optionsFrom({ "--launch-url", "tolmaren://hello" });
    EXPECT_EQ(
        url->objectForKey<NSURL>(UIApplicationLaunchOptionsURLKey)->absoluteString(), "tolmaren://hello");

    auto activity
        = optionsFrom({ "--launch-activity", "NSUserActivityTypeBrowsingWeb", "https://links.example/x" });
    auto* dictionary
        = activity->objectForKey<NSDictionary>(UIApplicationLaunchOptionsUserActivityDictionaryKey);
    ASSERT_TRUE(dictionary);
    auto* userActivity = dictionary->objectForKey<NSUserActivity>(UIApplicationLaunchOptionsUserActivityKey);
    ASSERT_TRUE(userActivity);
    EXPECT_EQ(userActivity->webpageURL()->absoluteString(), "https://links.example/x");

    auto notification = optionsFrom({ "--launch-notification", R"({"aps":{"alert":"hi"}})" });
    EXPECT_TRUE(notification->objectForKey<NSDictionary>(UIApplicationLaunchOptionsRemoteNotificationKey));
}

TEST(LaunchOptions, LeaveOutWhatIsNotValidAndKeepTheRest)
{
    EXPECT_EQ(optionsFrom({ "--launch-notification", "{not json" }), nullptr);
    EXPECT_EQ(optionsFrom({ "--launch-url", "not a url" }), nullptr);
    EXPECT_EQ(optionsFrom({ "--unknown", "--launch-url" }), nullptr);
    auto kept = optionsFrom({ "--verbose", "--launch-url", "tolmaren://kept" });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->count(), 1u);
}
