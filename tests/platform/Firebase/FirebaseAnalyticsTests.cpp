/*
 * Tests FirebaseAnalytics as an app-delegate participant. It records each opened URL and each
 * continued activity's web URL in a list bounded to the most recent recordedLinkLimit entries. It
 * answers false and leaves the restoration handler uncalled. The last test configures the default
 * app and checks deferred deep links: they reach the app delegate later, on the main queue,
 * through the delegate proxy, with options holding only a timestamp or no options at all.
 */
#include "Firebase/FirebaseAnalytics.h"

#include "Firebase/FirebaseApp.h"
#include "FirebaseTestSupport.h"
#include "Foundation/NSNumber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST(FirebaseAnalytics, RecordsEveryLinkAndAnswersNo)
{
    auto analytics = FirebaseAnalytics::create();
    bool restorationHandlerCalled = false;
    auto restorationHandler
        = UIUserActivityRestorationHandler::create([&](NSArray*) { restorationHandlerCalled = true; });
    auto universalLink = NSUserActivity::create(
        std::string(NSUserActivityTypeBrowsingWeb), NSURL::URLWithString("https://tolmaren.example/a"));
    // An activity without a web URL, which the test expects to add nothing to the recorded links.
    auto handoff = NSUserActivity::create("org.tolmaren.app.reading");

    EXPECT_FALSE(analytics->application_openURL_options(
        nullptr, NSURL::URLWithString("tolmaren://items/1").get(), nullptr));
    EXPECT_FALSE(analytics->application_continueUserActivity_restorationHandler(
        nullptr, universalLink.ptr(), restorationHandler.ptr()));
    EXPECT_FALSE(analytics->application_continueUserActivity_restorationHandler(
        nullptr, handoff.ptr(), restorationHandler.ptr()));

    // Entries keep arrival order, and the handoff activity leaves no entry.
    EXPECT_THAT(analytics->recordedLinks(), ElementsAre("tolmaren://items/1", "https://tolmaren.example/a"));
    EXPECT_FALSE(restorationHandlerCalled);
}

TEST(FirebaseAnalytics, KeepsOnlyTheMostRecentLinks)
{
    auto analytics = FirebaseAnalytics::create();
    auto linkNumber = [](size_t n) { return "tolmaren://items/" + std::to_string(n); };
    // Ten times the limit plus three overflows the list many times over. With a limit of 4, for
    // example, 43 links go in and only numbers 39 through 42 must remain, oldest first.
    size_t recorded = FirebaseAnalytics::recordedLinkLimit * 10 + 3;
    for (size_t n = 0; n < recorded; ++n)
        analytics->application_openURL_options(nullptr, NSURL::URLWithString(linkNumber(n)).get(), nullptr);

    auto links = analytics->recordedLinks();
    ASSERT_EQ(links.size(), FirebaseAnalytics::recordedLinkLimit);
    // The oldest survivor is the one exactly recordedLinkLimit places before the end.
    EXPECT_EQ(links.front(), linkNumber(recorded - FirebaseAnalytics::recordedLinkLimit));
    EXPECT_EQ(links.back(), linkNumber(recorded - 1));
}

TEST(FirebaseAnalytics, DeferredDeepLinkIsOpenedFromTheMainQueueWithOnlyItsTimeStamp)
{
    FixtureApp app;
    CallLog log;
    auto delegate = RecordingAppDelegate::create(log);
    auto application = createApplication(delegate.ptr());
    FirebaseApp::configure();
    auto* analytics = FirebaseAnalytics::analytics();

    // Delivery is queued rather than immediate, so the log stays empty until the main queue runs.
    analytics->deliverDeferredDeepLink(
        NSURL::URLWithString("https://tolmaren.example/invite/9").get(), 1700000000.5);
    analytics->deliverDeferredDeepLink(NSURL::URLWithString("tolmaren://invite/10").get(), std::nullopt);
    EXPECT_THAT(log, IsEmpty());

    // Runs the queued deliveries so both calls land in the log.
    DispatchQueue::main().runUntilAllIdleForTesting();

    ASSERT_EQ(log.size(), 2u);
    for (auto& call : log) {
        EXPECT_EQ(call.selector, objc::selector<&UIApplicationDelegate::application_openURL_options>);
        EXPECT_EQ(call.application, application.get());
        EXPECT_TRUE(call.onMainThread);
    }
    EXPECT_EQ(
        dynamic_cast<NSURL*>(log[0].argument.get())->absoluteString(), "https://tolmaren.example/invite/9");
    // The first link came with a timestamp, so its options hold exactly one entry, under
    // "timestamp", carrying the same double.
    auto* options = dynamic_cast<NSDictionary*>(log[0].companion.get());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->count(), 1u);
    ASSERT_TRUE(options->objectForKey<NSNumber>("timestamp"));
    EXPECT_EQ(options->objectForKey<NSNumber>("timestamp")->doubleValue(), 1700000000.5);
    EXPECT_EQ(dynamic_cast<NSURL*>(log[1].argument.get())->absoluteString(), "tolmaren://invite/10");
    // Without a timestamp the options argument is absent, not an empty dictionary.
    EXPECT_FALSE(log[1].companion);
    // Through the proxy, so the analytics part records its own link too.
    EXPECT_THAT(
        analytics->recordedLinks(), ElementsAre("https://tolmaren.example/invite/9", "tolmaren://invite/10"));
}

}
