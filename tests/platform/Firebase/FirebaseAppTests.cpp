/*
 * Tests FirebaseApp::configure. It reads the service configuration property list. When that list
 * is unusable it raises FirebaseConfigurationException and leaves no default app or messaging
 * part; a second configure also raises, and a bundle identifier mismatch only warns. After a
 * successful configure the default app owns the messaging and analytics parts. Unless Info.plist
 * switches the proxy off or no application exists, the application's callback target becomes the
 * shared AppDelegateProxy, which passes device tokens, opened URLs and notification responses to
 * those parts as well as to the app's own delegates.
 */
#include "Firebase/FirebaseApp.h"

#include "Firebase/AppDelegateProxy.h"
#include "Firebase/FirebaseConfiguration.h"
#include "FirebaseTestSupport.h"
#include "Foundation/NSString.h"
#include "UserNotifications/UNUserNotificationCenter.h"
#include "objc/Exception.h"
#include "support/CapturedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// A notification-centre delegate that notes the responses it is given.
class RecordingCenterDelegate final : public UNUserNotificationCenterDelegate {
    OBJC_CLASS(RecordingCenterDelegate)
public:
    static Ref<RecordingCenterDelegate> create(CallLog& log)
    {
        return adoptRef(new RecordingCenterDelegate(log));
    }

    // Logs the response and its handler under the participant name "center delegate", noting
    // whether it ran on the main thread, then calls the completion handler.
    void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        UNUserNotificationCenter*, UNNotificationResponse* response,
        UNNotificationResponseHandler* handler) override
    {
        m_log.push_back({ "center delegate",
            objc::selector<&UNUserNotificationCenterDelegate::
                               userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler>,
            nullptr, response, handler, isMainThread() });
        handler->call();
    }

private:
    explicit RecordingCenterDelegate(CallLog& log)
        : m_log(log)
    {
    }
    // Held by reference, so the CallLog given to create must outlive this delegate.
    CallLog& m_log;
};
OBJC_DEFINE_CLASS(RecordingCenterDelegate, UNUserNotificationCenterDelegate)

// The user opens a notification whose user info is `userInfo`.
void respondToNotification(RefPtr<NSDictionary> userInfo)
{
    // Builds a notification with the given user info and answers it with the default action. The
    // shared centre receives it with a handler that does nothing.
    UNNotificationContent content;
    content.userInfo = std::move(userInfo);
    auto notification = UNNotification::create("notification", NSDate::now(), std::move(content));
    auto response
        = UNNotificationResponse::create(notification, std::string(UNNotificationDefaultActionIdentifier));
    UNUserNotificationCenter::currentNotificationCenter().receiveResponse(
        response.ptr(), UNNotificationResponseHandler::create([] {}).ptr());
}

// User info of a message carrying a message ID and an app link under
// FirebaseMessaging::appLinkKey. The proxy turns this shape into a continue-user-activity call.
RefPtr<NSDictionary> messageWithAppLink(std::string link)
{
    return NSDictionary::create(
        { { std::string(FirebaseMessaging::messageIDKey), NSString::create("1700000000000001") },
            { std::string(FirebaseMessaging::appLinkKey), NSString::create(std::move(link)) } });
}

// Returns levels opening array tags, then as many closing tags; 3 gives three <array> followed by
// three </array>. The 40000 used below exceed the 64-level limit named in the expected reason.
static std::string nestedArrays(int levels)
{
    std::string arrays;
    for (int i = 0; i < levels; ++i)
        arrays += "<array>";
    for (int i = 0; i < levels; ++i)
        arrays += "</array>";
    return arrays;
}

TEST(FirebaseApp, ConfigurationThatCannotBeUsedRaisesWithAReason)
{
    // The configuration is the file's contents, with nullopt meaning no file at all. Reason is a
    // substring the exception reason must contain.
    struct Case {
        std::string_view name;
        std::optional<std::string> configuration;
        std::string_view reason;
    } cases[] = {
        { "missing file", std::nullopt, "FirebaseConfiguration.plist was not found" },
        { "empty file", "", "not a readable property list dictionary" },
        { "garbage bytes", std::string("\x00\x01\xff{not a plist", 15),
            "not a readable property list dictionary" },
        { "truncated XML", serviceConfiguration().substr(0, 90), "not a readable property list dictionary" },
        { "array at the root", "<plist version=\"1.0\"><array><string>x</string></array></plist>",
            "not a readable property list dictionary" },
        { "no application identifier", plistDictionary("<key>ProjectID</key><string>p</string>"),
            "no valid ApplicationID" },
        { "application identifier of another platform",
            serviceConfiguration("1:123456789012:android:0123456789abcdef"), "no valid ApplicationID" },
        { "application identifier that is a number",
            plistDictionary("<key>ApplicationID</key><integer>1</integer>"), "no valid ApplicationID" },
        { "40,000 nested arrays", plistDictionary("<key>ApplicationID</key>" + nestedArrays(40000)),
            "not a readable property list dictionary: it is nested deeper than 64 levels" },
    };
    for (auto& c : cases) {
        // Each case builds its own fixture, so no case inherits another's configuration.
        FixtureApp app("", c.configuration);
        try {
            FirebaseApp::configure();
            ADD_FAILURE() << c.name << ": configure did not raise";
        } catch (const NSException& exception) {
            EXPECT_EQ(exception.name(), "FirebaseConfigurationException") << c.name;
            EXPECT_THAT(exception.reason(), HasSubstr(c.reason)) << c.name;
        }
        // A raising configure must leave neither a default app nor a messaging part behind.
        EXPECT_FALSE(FirebaseApp::defaultApp()) << c.name;
        EXPECT_FALSE(FirebaseMessaging::messaging()) << c.name;
    }
}

TEST(FirebaseApp, ApplicationIdentifierRule)
{
    // The cases pin the accepted shape: a leading 1, a non-empty run of digits, the ios platform,
    // then at least 16 lowercase hex digits, with no surrounding spaces. Fifteen digits,
    // uppercase, a non-hex letter or another platform all fail.
    struct Case {
        std::string_view identifier;
        bool valid;
    } cases[] = {
        { "1:123456789012:ios:0123456789abcdef", true },
        { "1:7:ios:0123456789abcdef0123456789", true },
        { "", false },
        { "2:123456789012:ios:0123456789abcdef", false },
        { "1::ios:0123456789abcdef", false },
        { "1:12345678901a:ios:0123456789abcdef", false },
        { "1:123456789012:android:0123456789abcdef", false },
        { "1:123456789012:ios:0123456789abcde", false },
        { "1:123456789012:ios:0123456789ABCDEF", false },
        { "1:123456789012:ios:0123456789abcdeg", false },
        { "1:123456789012:ios:", false },
        { " 1:123456789012:ios:0123456789abcdef", false },
        { "1:123456789012:ios:0123456789abcdef ", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(isValidFirebaseApplicationIdentifier(c.identifier), c.valid) << '"' << c.identifier << '"';
}

TEST(FirebaseApp, SecondConfigureRaisesAndKeepsTheFirstApp)
{
    FixtureApp app;
    FirebaseApp::configure();
    auto* first = FirebaseApp::defaultApp();

    // configure reports misuse by raising, so the check catches NSException.
    try {
        FirebaseApp::configure();
        ADD_FAILURE() << "the second configure did not raise";
    } catch (const NSException& exception) {
        EXPECT_THAT(exception.reason(), HasSubstr("already been configured"));
    }
    // The failed second call must not replace the app made by the first.
    EXPECT_EQ(FirebaseApp::defaultApp(), first);
}

TEST(FirebaseApp, BundleIdentifierOfAnotherAppOnlyDrawsAWarning)
{
    // The configuration names another bundle identifier. configure still succeeds but logs a
    // warning naming both identifiers.
    FixtureApp app("", serviceConfiguration("1:123456789012:ios:0123456789abcdef", "org.example.other"));

    CapturedLog systemLog;
    FirebaseApp::configure();
    auto log = systemLog.text();

    ASSERT_TRUE(FirebaseApp::defaultApp());
    EXPECT_THAT(log, HasSubstr("warning"));
    EXPECT_THAT(log, HasSubstr("org.example.other"));
    EXPECT_THAT(log, HasSubstr(fixtureBundleIdentifier));
}

TEST(FirebaseApp, ConfigureMakesTheDefaultAppAndPutsItsPartsInFrontOfTheDelegate)
{
    FixtureApp app;
    CallLog log;
    auto delegate = RecordingAppDelegate::create(log);
    auto application = createApplication(delegate.ptr());
    auto centerDelegate = RecordingCenterDelegate::create(log);
    UNUserNotificationCenter::currentNotificationCenter().setDelegate(centerDelegate.ptr());

    // A configuration matching the bundle must log nothing at all.
    CapturedLog systemLog;
    FirebaseApp::configure();
    EXPECT_THAT(systemLog.text(), IsEmpty());

    auto* defaultApp = FirebaseApp::defaultApp();
    ASSERT_TRUE(defaultApp);
    EXPECT_EQ(defaultApp->applicationIdentifier(), "1:123456789012:ios:0123456789abcdef");
    EXPECT_EQ(defaultApp->options()->objectForKey<NSString>("SenderID")->string(), "123456789012");
    EXPECT_EQ(FirebaseMessaging::messaging(), defaultApp->messaging());
    EXPECT_EQ(FirebaseAnalytics::analytics(), defaultApp->analytics());
    ASSERT_TRUE(FirebaseMessaging::messaging() && FirebaseAnalytics::analytics());
    // Callbacks now go through the shared proxy instead of straight to the app delegate.
    EXPECT_EQ(application->delegateForCallbacks(), AppDelegateProxy::shared());

    auto* target = application->delegateForCallbacks();
    auto token = NSData::create({ 0xab, 0xcd });
    // The token passes through the proxy to messaging, which keeps the same NSData object.
    target->application_didRegisterForRemoteNotificationsWithDeviceToken(application.get(), token.ptr());
    EXPECT_EQ(FirebaseMessaging::messaging()->APNSToken(), token.ptr());

    auto url = NSURL::URLWithString("tolmaren://items/1");
    // The proxy answers true even though the analytics part alone answers false, and the link is
    // still recorded.
    EXPECT_TRUE(target->application_openURL_options(application.get(), url.get(), nullptr));
    EXPECT_THAT(FirebaseAnalytics::analytics()->recordedLinks(), ElementsAre("tolmaren://items/1"));

    // Cleared so only the notification traffic below is counted.
    log.clear();
    respondToNotification(messageWithAppLink("https://tolmaren.example/offers/3"));
    // Two calls, in order. First, the proxy turns the message's app link into a
    // continue-user-activity call on the app delegate, whose activity carries the link as its web
    // URL. Then the centre delegate still receives the response.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].selector,
        objc::selector<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>);
    EXPECT_EQ(dynamic_cast<NSUserActivity*>(log[0].argument.get())->webpageURL()->absoluteString(),
        "https://tolmaren.example/offers/3");
    EXPECT_EQ(log[1].participant, "center delegate");
}

TEST(FirebaseApp, InfoPlistCanSwitchTheAppDelegateProxyOff)
{
    // With FirebaseAppDelegateProxyEnabled false, messaging is still created but no proxy exists.
    // Callbacks stay on the app delegate, so a notification reaches only the centre delegate.
    FixtureApp app("<key>FirebaseAppDelegateProxyEnabled</key><false/>\n");
    CallLog log;
    auto delegate = RecordingAppDelegate::create(log);
    auto application = createApplication(delegate.ptr());
    auto centerDelegate = RecordingCenterDelegate::create(log);
    UNUserNotificationCenter::currentNotificationCenter().setDelegate(centerDelegate.ptr());

    FirebaseApp::configure();

    EXPECT_TRUE(FirebaseMessaging::messaging());
    EXPECT_FALSE(AppDelegateProxy::shared());
    EXPECT_EQ(application->delegateForCallbacks(), delegate.ptr());
    respondToNotification(messageWithAppLink("https://tolmaren.example/offers/3"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].participant, "center delegate");
}

TEST(FirebaseApp, WithoutAnApplicationTheLibraryIsConfiguredWithoutTheProxy)
{
    // createApplication is never called here, so there is no application to put the proxy in front
    // of.
    FixtureApp app;

    FirebaseApp::configure();

    EXPECT_TRUE(FirebaseApp::defaultApp());
    EXPECT_FALSE(AppDelegateProxy::shared());
}

}
