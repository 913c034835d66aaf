/*
 * Checks three parts of the app's input side. readFeedLine turns one JSON line into an event, an
 * idle or terminate marker, or a refusal with a reason. FeedLineReader splits a stream into
 * numbered lines and gives up any line longer than a bound. launchOptionsFromArguments turns
 * command-line words into a launch-options dictionary. Each test runs a table of cases through one
 * of these entry points and streams the case text into the failure message, so a failing row names
 * itself.
 */
#include "System/EventFeed.h"
#include "System/FeedLineReader.h"
#include "System/LaunchOptions.h"

#include "Foundation/NSString.h"
#include "Foundation/NSUserActivity.h"
#include "UIKit/UIApplication.h"
#include "support/CapturedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using ::testing::HasSubstr;
using namespace std::string_literals;

TEST(EventFeed, ReadsEveryKnownTypeWithItsFields)
{
    // Each row covers a type or an edge of a field: an optional field left out (options,
    // webpageURL), an empty device token, and codes and badges at exactly the minimum and maximum
    // of a signed 64-bit integer. All of them must still be read as events marked for delivery.
    for (auto line :
        {
            R"({"type":"open-url","url":"tolmaren://a","options":{"k":1}})",
            R"({"type":"open-url","url":"tolmaren://a"})",
            R"({"type":"continue-activity","activityType":"NSUserActivityTypeBrowsingWeb","webpageURL":"https://links.example/x"})",
            R"({"type":"continue-activity","activityType":"org.tolmaren.app.view"})",
            R"({"type":"registration-token","deviceToken":"00ff10"})",
            R"({"type":"registration-token","deviceToken":""})",
            R"({"type":"registration-error","code":3000,"description":"no entitlement"})",
            R"({"type":"registration-error","code":-9223372036854775808,"description":"d"})",
            R"({"type":"registration-error","code":9223372036854775807,"description":"d"})",
            R"({"type":"remote-notification","userInfo":{"aps":{"content-available":1}}})",
            R"({"type":"present-notification","notification":{"identifier":"n1","title":"t","userInfo":{}}})",
            R"({"type":"present-notification","notification":{"identifier":"n1","badge":9223372036854775807}})",
            R"({"type":"notification-response","actionIdentifier":"reply","userText":"hi","notification":{"identifier":"n1"}})",
        }) {
        auto read = readFeedLine(line);
        // The reason is streamed so that a line wrongly refused shows why it was refused.
        EXPECT_EQ(read.kind, FeedLine::Kind::Event) << line << ": " << read.reason;
        EXPECT_TRUE(read.deliver) << line;
    }
    // Idle and terminate are control lines rather than events, so only their kind is checked.
    EXPECT_EQ(readFeedLine(R"({"type":"idle"})").kind, FeedLine::Kind::Idle);
    EXPECT_EQ(readFeedLine(R"({"type":"terminate"})").kind, FeedLine::Kind::Terminate);
}

TEST(EventFeed, RefusesBadLinesWithAReasonThatNamesTheFault)
{
    // reason is a fragment matched by substring, so each row pins the part that names the fault
    // without fixing the full wording.
    struct Case {
        std::string line;
        const char* reason;
    };
    for (auto [line, reason] :
        {
            // The rows built with the s suffix keep their embedded zero bytes, which a plain
            // literal would cut at the first one. A zero byte must cause a refusal even when the
            // text before it is a complete, valid line. The code rows probe the signed 64-bit
            // range: 2^64-1, 2^63 (one above the maximum), one below the minimum, and 1e300.
            Case { "oops", "not valid JSON" },
            Case { "{\"type\":\"open-url\",\"url\":\"a:b\"}\0{\"type\":\"x\"}"s, "zero byte" },
            Case { "{\"type\":\"idle\"}\0garbage"s, "zero byte" },
            Case { "\0"s, "zero byte" },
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
            Case { R"({"type":"registration-error","code":18446744073709551615,"description":"x"})",
                "field 'code' must be an integer in range" },
            Case { R"({"type":"registration-error","code":9223372036854775808,"description":"x"})",
                "field 'code' must be an integer in range" },
            Case { R"({"type":"registration-error","code":-9223372036854775809,"description":"x"})",
                "field 'code' must be an integer in range" },
            Case { R"({"type":"registration-error","code":1e300,"description":"x"})",
                "field 'code' must be an integer in range" },
            Case { R"({"type":"registration-error","code":1.5,"description":"x"})",
                "field 'code' must be an integer" },
            Case {
                R"({"type":"present-notification","notification":{"identifier":"n","badge":9223372036854775808}})",
                "field 'badge' must be an integer in range" },
            Case { R"({"type":"remote-notification"})", "missing field 'userInfo'" },
            Case { R"({"type":"present-notification","notification":{"title":"t"}})",
                "missing field 'identifier'" },
            Case { R"({"type":"notification-response","notification":{"identifier":"n"}})",
                "missing field 'actionIdentifier'" },
        }) {
        auto read = readFeedLine(line);
        EXPECT_EQ(read.kind, FeedLine::Kind::Refused) << line;
        // Because matching is by substring, "field 'code' must be an integer" is also found in the
        // longer in-range message. The quoted "3000" and 1.5 rows therefore pass with either
        // message, while the out-of-range rows require the longer one.
        EXPECT_THAT(read.reason, HasSubstr(reason)) << line;
    }
}

// What a reader yields, one entry a line: its number, then its text or
// "(too long)".
static std::vector<std::string> linesOf(std::istream& input, size_t maximumLength)
{
    // maximumLength is passed straight to the reader as its line bound.
    FeedLineReader reader(input, maximumLength);
    std::vector<std::string> lines;
    // next() answers an empty optional at the end of the stream, which ends the loop; each line it
    // yields carries its number, tooLong and text.
    while (auto line = reader.next())
        lines.push_back(
            std::to_string(line->number) + " " + (line->tooLong ? "(too long)" : std::string(line->text)));
    return lines;
}

TEST(FeedLineReader, GivesUpALineLongerThanTheBoundAndDeliversTheLinesAfterIt)
{
    using Lines = std::vector<std::string>;
    struct Case {
        std::string input;
        Lines lines;
    };
    for (const auto& [input, lines] : {
             Case { "", {} },
             Case { "a\n\nb", { "1 a", "2 ", "3 b" } },
             Case { "12345678\nnext\n", { "1 12345678", "2 next" } },
             Case { "123456789\nnext\n", { "1 (too long)", "2 next" } },
             Case { std::string(100, 'x') + "\n\nnext", { "1 (too long)", "2 ", "3 next" } },
             Case { "ok\n" + std::string(100, 'x'), { "1 ok", "2 (too long)" } },
             Case { "a\0b\r\n"s, { "1 a\0b\r"s } },
         }) {
        std::istringstream stream(input);
        EXPECT_EQ(linesOf(stream, 8), lines) << input;
    }
}

TEST(FeedLineReader, ReadsNoFurtherThanTheBoundIntoALineThatNeverEnds)
{
    // The stream holds four times the default bound with no newline at all.
    std::istringstream zeros(std::string(4 * maximumFeedLineLength, '\0'));
    FeedLineReader reader(zeros);
    auto line = reader.next();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->tooLong);
    EXPECT_EQ(line->number, 1u);
    // The reader must consume exactly one character past the bound, the least it needs to know the
    // line is too long. The second next() must then answer nothing, so the unread remainder of the
    // line never comes back as another line.
    EXPECT_EQ(static_cast<size_t>(zeros.tellg()), maximumFeedLineLength + 1)
        << "reported once past the bound";
    EXPECT_FALSE(reader.next());
}

// A program name is put first and a null pointer last, as main receives them. words is a local
// copy, so the data() pointers into its strings stay valid for the call. argc counts the program
// name but not the null.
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
    // With no words past the program name the result is null, not an empty dictionary.
    EXPECT_EQ(optionsFrom({}), nullptr);

    auto url = optionsFrom({ "--launch-url", "tolmaren://hello" });
    EXPECT_EQ(
        url->objectForKey<NSURL>(UIApplicationLaunchOptionsURLKey)->absoluteString(), "tolmaren://hello");

    // An activity is nested: the options hold a dictionary under the activity-dictionary key, and
    // the activity object sits inside that dictionary under its own key.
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
    // Invalid or unknown arguments are dropped, and when nothing valid remains the result is null.
    // An option with no value after it, such as a final --launch-url, is dropped too. The
    // --verbose row shows an unknown word next to a valid option leaves exactly one entry.
    EXPECT_EQ(optionsFrom({ "--launch-notification", "{not json" }), nullptr);
    EXPECT_EQ(optionsFrom({ "--launch-url", "not a url" }), nullptr);
    EXPECT_EQ(optionsFrom({ "--unknown", "--launch-url" }), nullptr);
    auto kept = optionsFrom({ "--verbose", "--launch-url", "tolmaren://kept" });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->count(), 1u);
}

TEST(LaunchOptions, OfAnOptionGivenTwiceTheFirstIsUsedAndTheSecondReported)
{
    // Each accessor turns a possibly null dictionary into a plain string, giving "(none)" at any
    // missing step, so every case compares strings.
    auto urlOf = [](NSDictionary* options) {
        auto* url = options ? options->objectForKey<NSURL>(UIApplicationLaunchOptionsURLKey) : nullptr;
        return url ? url->absoluteString() : "(none)";
    };
    auto activityOf = [](NSDictionary* options) {
        auto* dictionary = options
            ? options->objectForKey<NSDictionary>(UIApplicationLaunchOptionsUserActivityDictionaryKey)
            : nullptr;
        auto* activity = dictionary
            ? dictionary->objectForKey<NSUserActivity>(UIApplicationLaunchOptionsUserActivityKey)
            : nullptr;
        return activity ? activity->activityType() : "(none)";
    };
    auto notificationOf = [](NSDictionary* options) {
        auto* payload = options
            ? options->objectForKey<NSDictionary>(UIApplicationLaunchOptionsRemoteNotificationKey)
            : nullptr;
        auto* name = payload ? payload->objectForKey<NSString>("n") : nullptr;
        return name ? name->string() : "(none)";
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string url, activity, notification;
    };
    // The first occurrence of an option wins even when it is invalid: a bad first URL leaves no
    // URL, and the valid second one is not used. A repeated option does not disturb a different
    // option given after it, as the third row's URL shows.
    for (const auto& [arguments, url, activity, notification] : {
             Case { { "--launch-url", "tolmaren://first", "--launch-url", "tolmaren://second" },
                 "tolmaren://first", "(none)", "(none)" },
             Case { { "--launch-url", "not a url", "--launch-url", "tolmaren://second" }, "(none)", "(none)",
                 "(none)" },
             Case { { "--launch-activity", "first", "https://a.example/1", "--launch-activity", "second",
                        "https://a.example/2", "--launch-url", "tolmaren://u" },
                 "tolmaren://u", "first", "(none)" },
             Case { { "--launch-activity", "first", "--launch-activity", "second" }, "(none)", "first",
                 "(none)" },
             Case { { "--launch-notification", R"({"n":"first"})", "--launch-notification",
                        R"({"n":"second"})" },
                 "(none)", "(none)", "first" },
         }) {
        std::vector<std::string> words(arguments.begin(), arguments.end());
        // CapturedLog collects what the system log receives while it lives, so the duplicate's
        // report can be checked.
        CapturedLog capture;
        auto options = optionsFrom(words);
        auto systemLog = capture.text();
        EXPECT_EQ(urlOf(options.get()), url) << words[0];
        EXPECT_EQ(activityOf(options.get()), activity) << words[0];
        EXPECT_EQ(notificationOf(options.get()), notification) << words[0];
        // words[0] is the repeated option in every row, so the log must name it. The repeat must
        // be reported only with its own message, not with the wording used for ignored arguments.
        EXPECT_THAT(systemLog, HasSubstr(words[0] + " is given more than once")) << words[0];
        EXPECT_THAT(systemLog, ::testing::Not(HasSubstr("ignoring the argument"))) << words[0];
    }
}
