/*
 * Checks the messaging component end to end: how device tokens turn into registration tokens for a
 * weakly held delegate, how a failed registration is logged, how a background remote notification
 * is answered, and when the app link in a delivered message reaches the app delegate. The fixture
 * tests build a fixture bundle, configure the app and create the shared application with a
 * RecordingAppDelegate, whose CallLog each test inspects. Most tests drain the main queue with
 * runUntilAllIdleForTesting before reading the log, because link delivery may be posted there
 * rather than made at once.
 */
#include "Firebase/FirebaseMessaging.h"

#include "Firebase/FirebaseApp.h"
#include "FirebaseTestSupport.h"
#include "Foundation/NSString.h"
#include "UserNotifications/UNUserNotificationCenter.h"
#include "support/CapturedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;

namespace {

// Keeps every registration token passed to the delegate, in arrival order, so a test can count the
// notifications and compare them with registrationToken().
class RecordingMessagingDelegate final : public FirebaseMessagingDelegate {
public:
    static Ref<RecordingMessagingDelegate> create() { return adoptRef(new RecordingMessagingDelegate); }

    void messaging_didReceiveRegistrationToken(
        FirebaseMessaging*, const std::string& registrationToken) override
    {
        tokens.push_back(registrationToken);
    }

    std::vector<std::string> tokens;

private:
    RecordingMessagingDelegate() = default;
};

RefPtr<NSDictionary> message(std::initializer_list<std::pair<std::string_view, std::string_view>> entries)
{
    NSDictionary::Entries dictionary;
    for (auto& [key, value] : entries)
        dictionary.emplace(key, NSString::create(std::string(value)));
    return NSDictionary::create(std::move(dictionary));
}

// Setting the same token bytes twice must produce one notification; different bytes must produce a
// second, different token.
TEST(FirebaseMessaging, EqualDeviceTokenChangesNothingAndANewOneTellsTheDelegate)
{
    auto messaging = FirebaseMessaging::create();
    RefPtr<RecordingMessagingDelegate> delegate = RecordingMessagingDelegate::create();
    messaging->setDelegate(delegate.get());

    messaging->setAPNSToken(NSData::create({ 0x01, 0x02, 0x03 }).ptr());
    auto first = messaging->registrationToken();
    // These bytes equal the first token's, so no second delegate call may follow; the size check
    // of 2 below depends on this.
    messaging->setAPNSToken(NSData::create({ 0x01, 0x02, 0x03 }).ptr());
    auto replacement = NSData::create({ 0x01, 0x02, 0x04 });
    messaging->setAPNSToken(replacement.ptr());

    // The registration token is expected to be lower-case hexadecimal text.
    EXPECT_THAT(first, MatchesRegex("[0-9a-f]+"));
    ASSERT_EQ(delegate->tokens.size(), 2u);
    EXPECT_EQ(delegate->tokens[0], first);
    EXPECT_NE(delegate->tokens[1], first);
    EXPECT_EQ(messaging->registrationToken(), delegate->tokens[1]);
    EXPECT_EQ(messaging->APNSToken(), replacement.ptr());

    // Dropping the test's only strong reference must leave the component's delegate empty, which
    // shows the delegate is held weakly.
    delegate = nullptr;
    EXPECT_FALSE(messaging->delegate()) << "the messaging part must not keep its delegate alive";
    // Drives one more token change with no delegate set.
    messaging->setAPNSToken(NSData::create({}).ptr());
}

TEST(FirebaseMessaging, RegistrationFailureIsLoggedAsAnErrorWithItsDescription)
{
    auto messaging = FirebaseMessaging::create();
    auto error = NSError::create("NSCocoaErrorDomain", 3000,
        NSDictionary::create(
            { { std::string(NSError::localizedDescriptionKey), NSString::create("no valid entitlement") } }));

    CapturedLog systemLog;
    // The application argument is null here, so the failure path must not depend on it.
    messaging->application_didFailToRegisterForRemoteNotificationsWithError(nullptr, error.ptr());
    auto log = systemLog.text();

    // The log must mark the entry as an error and carry the text stored under
    // localizedDescriptionKey.
    EXPECT_THAT(log, HasSubstr("error"));
    EXPECT_THAT(log, HasSubstr("no valid entitlement"));
}

TEST(FirebaseMessaging, RemoteNotificationIsAnsweredAtOnceWithNoDataAndOpensNothing)
{
    CallLog log;
    auto delegate = RecordingAppDelegate::create(log);
    auto application = createApplication(delegate.ptr());
    auto messaging = FirebaseMessaging::create();
    std::vector<UIBackgroundFetchResult> results;
    auto handler = UIBackgroundFetchCompletionHandler::create(
        [&](UIBackgroundFetchResult result) { results.push_back(result); });

    messaging->application_didReceiveRemoteNotification_fetchCompletionHandler(application.get(),
        message({ { FirebaseMessaging::messageIDKey, "1" },
                    { FirebaseMessaging::appLinkKey, "https://tolmaren.example/a" } })
            .get(),
        handler.ptr());

    // The handler must already have been called once with NoData before the main queue runs, so
    // the answer is given synchronously.
    EXPECT_THAT(results, ElementsAre(UIBackgroundFetchResult::NoData));
    DispatchQueue::main().runUntilAllIdleForTesting();
    // Even with a message ID and an app link, this path reaches the app delegate with nothing.
    EXPECT_THAT(log, IsEmpty());
}

// A notification-centre delegate that completes every response at once.
class CompletingCentreDelegate final : public UNUserNotificationCenterDelegate {
    OBJC_CLASS(CompletingCentreDelegate)
public:
    static Ref<CompletingCentreDelegate> create() { return adoptRef(new CompletingCentreDelegate); }

    void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        UNUserNotificationCenter*, UNNotificationResponse*, UNNotificationResponseHandler* handler) override
    {
        handler->call();
    }

private:
    CompletingCentreDelegate() = default;
};
OBJC_DEFINE_CLASS(CompletingCentreDelegate, UNUserNotificationCenterDelegate)

class FirebaseMessagingAppLinkTest : public testing::Test {
protected:
    // The fixture members are constructed before SetUp runs, so FixtureApp has already made its
    // folder the main bundle when configure reads it.
    void SetUp() override { FirebaseApp::configure(); }

    FixtureApp app;
    CallLog log;
    RefPtr<RecordingAppDelegate> delegate = RecordingAppDelegate::create(log);
    RefPtr<UIApplication> application = createApplication(delegate.get());
};

TEST_F(FirebaseMessagingAppLinkTest, LinkOfAMessageTheUserOpenedIsContinuedAsWebBrowsingThroughTheProxy)
{
    // The delegate declines the activity, yet exactly one call is logged, so a refusal does not
    // lead to an openURL attempt or a retry.
    delegate->linkAnswer = false;
    FirebaseMessaging::messaging()->appDidReceiveMessage(
        message({ { FirebaseMessaging::messageIDKey, "1" },
                    { FirebaseMessaging::appLinkKey, "https://tolmaren.example/offers/3" } })
            .get(),
        true);

    ASSERT_EQ(log.size(), 1u);
    auto& call = log[0];
    EXPECT_EQ(call.selector,
        objc::selector<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>);
    EXPECT_EQ(call.application, application.get());
    // The activity is taken from the strongly held log entry, which keeps it alive after the call
    // returns.
    auto* activity = dynamic_cast<NSUserActivity*>(call.argument.get());
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->activityType(), NSUserActivityTypeBrowsingWeb);
    ASSERT_TRUE(activity->webpageURL());
    EXPECT_EQ(activity->webpageURL()->absoluteString(), "https://tolmaren.example/offers/3");
    auto* restorationHandler = dynamic_cast<UIUserActivityRestorationHandler*>(call.companion.get());
    ASSERT_TRUE(restorationHandler);
    // Completing the restoration handler with no objects must be accepted.
    restorationHandler->call(nullptr);
    // The analytics part saw it first: the call went through the proxy.
    EXPECT_THAT(
        FirebaseAnalytics::analytics()->recordedLinks(), ElementsAre("https://tolmaren.example/offers/3"));
}

// Each case leaves out one condition a message needs to open its link: the user's response, a
// message ID, a link, a parseable URL or the user info itself.
TEST_F(FirebaseMessagingAppLinkTest, MessagesThatOpenNothing)
{
    struct Case {
        std::string_view name;
        RefPtr<NSDictionary> userInfo;
        bool userResponded;
    } cases[] = {
        { "presented, not opened",
            message({ { FirebaseMessaging::messageIDKey, "1" },
                { FirebaseMessaging::appLinkKey, "https://tolmaren.example/a" } }),
            false },
        { "not a message of the messaging service",
            message({ { FirebaseMessaging::appLinkKey, "https://tolmaren.example/a" } }), true },
        { "no app link", message({ { FirebaseMessaging::messageIDKey, "1" } }), true },
        { "app link that is no URL",
            message({ { FirebaseMessaging::messageIDKey, "1" },
                { FirebaseMessaging::appLinkKey, "not a link" } }),
            true },
        { "no user info", nullptr, true },
    };
    CapturedLog systemLog;
    for (auto& c : cases) {
        FirebaseMessaging::messaging()->appDidReceiveMessage(c.userInfo.get(), c.userResponded);
        // Drains the main queue after each case, so a delivery posted there would be caught before
        // the log check.
        DispatchQueue::main().runUntilAllIdleForTesting();
        EXPECT_THAT(log, IsEmpty()) << c.name;
    }
}

TEST_F(FirebaseMessagingAppLinkTest, LinkHandledOnAnotherThreadIsDeliveredOnTheMainThread)
{
    // The message arrives on a thread other than the main one; join makes sure that call has
    // returned before the log is read.
    std::thread([] {
        FirebaseMessaging::messaging()->appDidReceiveMessage(
            message({ { FirebaseMessaging::messageIDKey, "1" },
                        { FirebaseMessaging::appLinkKey, "https://tolmaren.example/b" } })
                .get(),
            true);
    }).join();
    // Nothing has reached the delegate yet, so delivery is posted to the main queue rather than
    // made on the calling thread.
    EXPECT_THAT(log, IsEmpty());

    DispatchQueue::main().runUntilAllIdleForTesting();

    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].selector,
        objc::selector<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>);
    // The recorded flag shows that the callback ran on the main thread.
    EXPECT_TRUE(log[0].onMainThread);
}

TEST_F(FirebaseMessagingAppLinkTest, OnlyAMessagingServiceMessageTheUserOpenedOpensItsLink)
{
    // The centre's delegate completes every response at once and opens nothing, so any logged link
    // call comes from the messaging component.
    auto centreDelegate = CompletingCentreDelegate::create();
    auto& centre = UNUserNotificationCenter::currentNotificationCenter();
    centre.setDelegate(centreDelegate.ptr());
    struct Case {
        std::string_view name;
        RefPtr<NSDictionary> userInfo;
        std::string_view action;
        bool opensLink;
    } cases[] = {
        { "opened message of the service",
            message({ { FirebaseMessaging::messageIDKey, "1" },
                { FirebaseMessaging::appLinkKey, "https://tolmaren.example/opened" } }),
            UNNotificationDefaultActionIdentifier, true },
        { "dismissed message of the service",
            message({ { FirebaseMessaging::messageIDKey, "2" },
                { FirebaseMessaging::appLinkKey, "https://tolmaren.example/dismissed" } }),
            UNNotificationDismissActionIdentifier, false },
        { "opened notification of another sender",
            message({ { FirebaseMessaging::appLinkKey, "https://tolmaren.example/other" } }),
            UNNotificationDefaultActionIdentifier, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case keeps calls from one case out of the next one's count.
        log.clear();
        UNNotificationContent content;
        content.userInfo = c.userInfo;
        auto notification = UNNotification::create("n", NSDate::now(), std::move(content));
        // The response gets a completion handler that does nothing, so nothing in this test
        // depends on when it is called.
        centre.receiveResponse(UNNotificationResponse::create(notification, std::string(c.action)).ptr(),
            UNNotificationResponseHandler::create([] {}).ptr());
        // Only the default action on a message with a message ID must produce one
        // continueUserActivity call; dismissing it, or a notification without a message ID, gives
        // none.
        DispatchQueue::main().runUntilAllIdleForTesting();
        EXPECT_EQ(
            callsOf(log,
                objc::selector<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>)
                .size(),
            c.opensLink ? 1u : 0u);
    }
}

}
