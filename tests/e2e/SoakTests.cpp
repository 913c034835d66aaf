/*
 * Builds one feed of events that cycle through several kinds, and records alongside it the exact
 * output each event must produce. It then runs the app once and compares what came out with that
 * expectation field by field. Each kind pairs a function that writes its feed line for event i
 * with one that adds what that line must yield to an Expected record. One Expected is filled from
 * the kinds, and another from the app's output lines.
 */
#include "support/AppProcess.h"

#include <cstdio>
#include <gtest/gtest.h>

// Twenty thousand mixed events through one app process: each must reach the
// script side or the system's output exactly once, in the order it was sent,
// and every completion handler must be called exactly as often as it should.

namespace {

constexpr int eventCount = 20000;

// Eight hexadecimal digits, zero-padded: i = 255 gives 000000ff, and the 9-byte buffer leaves room
// for the terminating zero.
std::string tokenFor(int i)
{
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", i);
    return hex;
}

// What the output must show, in order and in number.
struct Expected {
    std::vector<std::string> urls, tokens, notifications;
    std::vector<int64_t> errorCodes, remoteSeqs;
    size_t answers = 0, fetchCompletions = 0, presentations = 0, responses = 0;
};

// One kind of event: its feed line for event i, and what it adds to the output.
struct EventKind {
    // Plain function pointers: the captureless lambdas in the table below convert to them.
    std::string (*line)(int i, const std::string& n);
    void (*expect)(Expected&, int i, const std::string& n);
};

// Event i uses kinds[i % 7] of these seven, so event 9 is a registration-token and event 13 a
// notification-response.
const EventKind kinds[] = {
    { [](int, const std::string& n) { return R"({"type":"open-url","url":"tolmaren://soak/)" + n + R"("})"; },
        [](Expected& e, int, const std::string& n) {
            e.urls.push_back("tolmaren://soak/" + n);
            ++e.answers;
        } },
    { [](int, const std::string& n) {
         return R"({"type":"continue-activity","activityType":"NSUserActivityTypeBrowsingWeb","webpageURL":"https://links.example/soak/)"
             + n + R"("})";
     },
        [](Expected& e, int, const std::string& n) {
            e.urls.push_back("https://links.example/soak/" + n);
            ++e.answers;
        } },
    { [](int i, const std::string&) {
         return R"({"type":"registration-token","deviceToken":")" + tokenFor(i) + R"("})";
     },
        [](Expected& e, int i, const std::string&) { e.tokens.push_back(tokenFor(i)); } },
    { [](int, const std::string& n) {
         // The code is i itself, so the expected codes are exactly the event numbers of this kind.
         return R"({"type":"registration-error","code":)" + n + R"(,"description":"refused )" + n + R"("})";
     },
        [](Expected& e, int i, const std::string&) { e.errorCodes.push_back(i); } },
    { [](int, const std::string& n) {
         return R"({"type":"remote-notification","userInfo":{"aps":{"content-available":1},"seq":)" + n
             + "}}";
     },
        [](Expected& e, int i, const std::string&) {
            e.remoteSeqs.push_back(i);
            ++e.fetchCompletions;
        } },
    { [](int, const std::string& n) {
         // Presentations are only counted, since they produce no script line for this
         // notification.
         return R"({"type":"present-notification","notification":{"identifier":"p)" + n
             + R"(","userInfo":{"seq":)" + n + "}}}";
     },
        [](Expected& e, int, const std::string&) { ++e.presentations; } },
    { [](int, const std::string& n) {
         return R"({"type":"notification-response","actionIdentifier":"open","notification":{"identifier":"r)"
             + n + R"("}})";
     },
        [](Expected& e, int, const std::string& n) {
            e.notifications.push_back("r" + n);
            ++e.responses;
        } },
};

}

TEST(Soak, TwentyThousandMixedEventsEachArriveOnceInOrder)
{
    std::string input = "{\"type\":\"idle\"}\n";
    Expected expected;
    for (int i = 0; i < eventCount; ++i) {
        auto n = std::to_string(i);
        const auto& kind = kinds[i % std::size(kinds)];
        input += kind.line(i, n) + "\n";
        kind.expect(expected, i, n);
    }

    auto run = runApp(builtApp(), {}, input);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    // A refused feed line puts "skipped" in standard error, so its absence means all lines were
    // accepted.
    EXPECT_EQ(run.standardError.find("skipped"), std::string::npos) << "no line of the feed was refused";

    Expected seen;
    for (const auto& line : run.lines) {
        ASSERT_TRUE(line.is_object()) << "every output line is one whole JSON object";
        auto script = line.value("script", "");
        auto os = line.value("os", "");
        if (script == "url")
            seen.urls.push_back(line["url"]);
        else if (script == "register" && line["token"].get<std::string>().size() == 8)
            seen.tokens.push_back(line["token"]);
        else if (script == "registration-error")
            seen.errorCodes.push_back(line["code"]);
        else if (script == "remote-notification")
            seen.remoteSeqs.push_back(line["notification"]["seq"]);
        else if (script == "notification")
            seen.notifications.push_back(line["notification"]["identifier"]);
        else if (os == "answer")
            seen.answers += line["value"] == true;
        else if (os == "fetch-completion")
            seen.fetchCompletions += line["result"] == 0;
        else if (os == "presentation-options")
            seen.presentations += line["value"] == 7;
        else if (os == "response-completed")
            ++seen.responses;
    }
    // Vectors compare element by element, so these checks prove both the count and the order of
    // delivery.
    EXPECT_EQ(seen.urls, expected.urls);
    EXPECT_EQ(seen.tokens, expected.tokens);
    EXPECT_EQ(seen.errorCodes, expected.errorCodes);
    EXPECT_EQ(seen.remoteSeqs, expected.remoteSeqs);
    EXPECT_EQ(seen.notifications, expected.notifications);
    EXPECT_EQ(seen.answers, expected.answers);
    EXPECT_EQ(seen.fetchCompletions, expected.fetchCompletions);
    EXPECT_EQ(seen.presentations, expected.presentations);
    EXPECT_EQ(seen.responses, expected.responses);
    EXPECT_EQ(run.linesWhere("os", "terminated").size(), 1u);
}
