/*
 * Checks MessagingModule after the did-finish-launching notification. At that point it takes over
 * as the notification centre's delegate, holding the delegate it found weakly and forwarding to
 * it. It answers messages itself, announces them to the script and asks the application to
 * register for remote notifications. The fixture's registrar counts registrations, and the present
 * and respond helpers play the centre's calls and collect what the completion handlers receive.
 * Other tests cover registration answers through AppDelegateProxy, device tokens passed to
 * Firebase Messaging, a headless root view, and a table of launch settings that decide how many
 * registrations launch asks for.
 */
#include "ScriptModules/MessagingModule.h"

#include "Firebase/AppDelegateProxy.h"
#include "Firebase/FirebaseApp.h"
#include "Foundation/NSNotificationCenter.h"
#include "ScriptRuntime/RootView.h"
#include "UserNotifications/UNUserNotificationCenter.h"
#include "platform/Firebase/FirebaseTestSupport.h"
#include "platform/ScriptRuntime/ScriptedBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using nlohmann::json;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Differs from UNNotificationPresentationOptionNone, so a test can tell the shell delegate's
// answer from the module's.
constexpr UNNotificationPresentationOptions shellPresentation = 7;

// Answers as the app's own delegate does: presentations with 7, responses completed.
class ShellLikeCentreDelegate final : public UNUserNotificationCenterDelegate {
    OBJC_CLASS(ShellLikeCentreDelegate)
public:
    static RefPtr<ShellLikeCentreDelegate> create() { return adoptRef(new ShellLikeCentreDelegate); }

    // Counts each presentation before completing it, so a test can check how many the module
    // forwarded.
    void userNotificationCenter_willPresentNotification_withCompletionHandler(UNUserNotificationCenter*,
        UNNotification*, UNNotificationPresentationHandler* completionHandler) override
    {
        ++presentations;
        completionHandler->call(shellPresentation);
    }
    void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        UNUserNotificationCenter*, UNNotificationResponse*,
        UNNotificationResponseHandler* completionHandler) override
    {
        // Completes every response, which lets tests check the handler still runs exactly once
        // when the module also handles the message.
        ++responses;
        completionHandler->call();
    }

    int presentations { 0 };
    int responses { 0 };

private:
    ShellLikeCentreDelegate() = default;
};
OBJC_DEFINE_CLASS(ShellLikeCentreDelegate, UNUserNotificationCenterDelegate)

class PresentingOnlyCentreDelegate final : public UNUserNotificationCenterDelegate {
    OBJC_CLASS(PresentingOnlyCentreDelegate)
public:
    static RefPtr<PresentingOnlyCentreDelegate> create()
    {
        return adoptRef(new PresentingOnlyCentreDelegate);
    }

    // Implements only the presentation callback, which leaves the module to complete responses
    // itself.
    void userNotificationCenter_willPresentNotification_withCompletionHandler(UNUserNotificationCenter*,
        UNNotification*, UNNotificationPresentationHandler* completionHandler) override
    {
        completionHandler->call(shellPresentation);
    }

private:
    PresentingOnlyCentreDelegate() = default;
};
OBJC_DEFINE_CLASS(PresentingOnlyCentreDelegate, UNUserNotificationCenterDelegate)

// An app delegate with nothing but a window.
class WindowedAppDelegate final : public UIApplicationDelegate {
    OBJC_CLASS(WindowedAppDelegate)
public:
    static RefPtr<WindowedAppDelegate> create(RefPtr<UIWindow> window)
    {
        return adoptRef(new WindowedAppDelegate(std::move(window)));
    }
    // The root view test relies on the module reaching the root view through this window.
    UIWindow* window() const override { return m_window.get(); }

private:
    explicit WindowedAppDelegate(RefPtr<UIWindow> window)
        : m_window(std::move(window))
    {
    }
    RefPtr<UIWindow> m_window;
};
OBJC_DEFINE_CLASS(WindowedAppDelegate, UIApplicationDelegate)

RefPtr<NSDictionary> dictionary(const json& value)
{
    // Gives null when the JSON is not an object, because the downcast fails.
    return dynamicDowncast<NSDictionary>(NSJSONSerialization::objectWithJSON(value));
}

json event(std::string name, json body)
{
    return { { "event", std::move(name) }, { "body", std::move(body) } };
}

// message carries gcm.message_id and otherNotification does not; the tests expect only the former
// to be announced and answered by the module itself.
const json message = { { "gcm.message_id", "0:1700000000%abc" },
    { "aps", { { "alert", "Your order shipped" } } }, { "orderId", 42 } };
const json otherNotification = { { "aps", { { "alert", "A local reminder" } } } };

class MessagingModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each registration the module asks for only increments registrations.
        application->setRemoteNotificationRegistrar([this] { ++registrations; });
    }

    // The system's announcement that launching has finished.
    void finishLaunching()
    {
        NSNotificationCenter::defaultCenter().postNotificationName(
            UIApplicationDidFinishLaunchingNotification, application.get());
    }

    MessagingModule& module() { return script.module<MessagingModule>(); }

    // Keeps every answer in order, since one presentation can give two: the module's and then a
    // forwarded delegate's.
    std::vector<UNNotificationPresentationOptions> present(const json& userInfo)
    {
        UNNotificationContent content;
        content.userInfo = dictionary(userInfo);
        std::vector<UNNotificationPresentationOptions> answers;
        auto handler = UNNotificationPresentationHandler::create(
            [&](UNNotificationPresentationOptions options) { answers.push_back(options); });
        center->presentNotification(UNNotification::create("n", NSDate::now(), content).ptr(), handler.ptr());
        return answers;
    }

    // How often the response's completion handler was called.
    int respond(const json& userInfo)
    {
        UNNotificationContent content;
        content.userInfo = dictionary(userInfo);
        int completions = 0;
        auto handler = UNNotificationResponseHandler::create([&] { ++completions; });
        auto notification = UNNotification::create("n", NSDate::now(), content);
        // Uses the default action identifier, the response to a plain tap.
        center->receiveResponse(
            UNNotificationResponse::create(notification, std::string(UNNotificationDefaultActionIdentifier))
                .ptr(),
            handler.ptr());
        return completions;
    }

    // Declared first so the fixture folder exists before the application and the bridge are built.
    FixtureApp appFolder;
    RefPtr<UIApplication> application = UIApplication::createSharedApplication();
    UNUserNotificationCenter* center = &UNUserNotificationCenter::currentNotificationCenter();
    int registrations { 0 };
    ScriptedBridge script;
};

TEST_F(MessagingModuleTest, TakesOverTheCentreAndForwardsPresentationsAfterAnsweringMessagesItself)
{
    auto shell = ShellLikeCentreDelegate::create();
    center->setDelegate(shell.get());
    finishLaunching();
    // After launching finishes, the module has replaced the shell as the centre's delegate.
    EXPECT_EQ(center->delegate().get(), static_cast<UNUserNotificationCenterDelegate*>(&module()));
    script.listen("MessagingModule", { "message" });

    // For a message the module answers None and still forwards to the shell, whose 7 follows.
    // Other notifications go only to the shell.
    EXPECT_THAT(present(message), ElementsAre(UNNotificationPresentationOptionNone, shellPresentation));
    EXPECT_THAT(present(otherNotification), ElementsAre(shellPresentation));

    // One presentation reached the shell for each call above.
    EXPECT_EQ(shell->presentations, 2);
    EXPECT_THAT(script.takeLines(), ElementsAre(event("message", message)));
}

TEST_F(MessagingModuleTest, OpenedMessagesAreAnnouncedAndHeldForOneAskWhileTheDelegateCompletesResponses)
{
    auto shell = ShellLikeCentreDelegate::create();
    center->setDelegate(shell.get());
    finishLaunching();
    script.listen("MessagingModule", { "messageOpened", "message" });

    // One completion per response, even though the module announces the message and the shell also
    // completes it.
    EXPECT_EQ(respond(message), 1);
    EXPECT_EQ(respond(otherNotification), 1);
    EXPECT_EQ(shell->responses, 2);
    // Only the message is announced; the other notification is forwarded without an event.
    EXPECT_THAT(script.takeLines(), ElementsAre(event("messageOpened", message)));

    // The opened message is held for one request: the first call answers it and the second answers
    // null.
    script.call("MessagingModule", "launchNotification", json::array(), true);
    script.call("MessagingModule", "launchNotification", json::array(), true);
    EXPECT_THAT(
        script.takeLines(), ElementsAre(json { { "answer", message } }, json { { "answer", nullptr } }));
}

TEST_F(MessagingModuleTest, CompletesResponsesItselfWhenTheDelegateDoesNotAnswerThem)
{
    auto presentingOnly = PresentingOnlyCentreDelegate::create();
    center->setDelegate(presentingOnly.get());
    finishLaunching();

    // The delegate lacks the response callback, so the module completes both responses.
    // Presentations still go to the delegate.
    EXPECT_EQ(respond(message), 1);
    EXPECT_EQ(respond(otherNotification), 1);
    EXPECT_THAT(present(otherNotification), ElementsAre(shellPresentation));
}

TEST_F(MessagingModuleTest, WithoutADelegateAtTakeOverItAnswersEverythingItself)
{
    // No delegate was set before take-over, so the module answers None to every presentation and
    // completes every response itself.
    finishLaunching();

    EXPECT_THAT(present(message), ElementsAre(UNNotificationPresentationOptionNone));
    EXPECT_THAT(present(otherNotification), ElementsAre(UNNotificationPresentationOptionNone));
    EXPECT_EQ(respond(message), 1);
    EXPECT_EQ(respond(otherNotification), 1);
}

TEST_F(MessagingModuleTest, HoldsTheDelegateItFoundWeakly)
{
    auto shell = ShellLikeCentreDelegate::create();
    WeakPtr<ShellLikeCentreDelegate> weakShell = shell.get();
    center->setDelegate(shell.get());
    finishLaunching();

    // Dropping the only strong reference ends the shell, which shows the module held it weakly.
    // Afterwards the module answers as if it had found no delegate.
    shell = nullptr;
    EXPECT_FALSE(weakShell.get());
    EXPECT_THAT(present(otherNotification), ElementsAre(UNNotificationPresentationOptionNone));
    EXPECT_EQ(respond(otherNotification), 1);
}

TEST_F(MessagingModuleTest, TellsAHeadlessRootViewWhetherTheAppIsInTheBackground)
{
    // The app is in the background before launch finishes, which is what makes the root view
    // headless.
    application->setApplicationState(UIApplicationState::Background);
    auto rootView = RootView::create(
        &script.bridge(), "show", dictionary({ { "isHeadless", false }, { "theme", "dark" } }).get());
    auto controller = UIViewController::create();
    controller->setView(rootView.ptr());
    auto window = UIWindow::initWithFrame({});
    window->setRootViewController(controller.ptr());
    auto appDelegate = WindowedAppDelegate::create(window);
    application->setDelegate(appDelegate.get());
    // The root view reports its properties when it is made, with isHeadless false.
    EXPECT_THAT(script.takeLines(),
        ElementsAre(json { { "shown", { { "isHeadless", false }, { "theme", "dark" } } } }));

    finishLaunching();

    // After launch the root view is shown again with isHeadless true and its other properties
    // kept.
    EXPECT_THAT(script.takeLines(),
        ElementsAre(json { { "shown", { { "isHeadless", true }, { "theme", "dark" } } } }));
    // The application outlives the test; the root view, and with it the bridge, must not.
    application->setDelegate(nullptr);
}

TEST_F(MessagingModuleTest, RegisterRequestsAreAnsweredByTheNextOutcomeThroughTheProxy)
{
    // With the proxy installed, registration outcomes reach the module through the application's
    // callback delegate.
    AppDelegateProxy::install(application.get());
    finishLaunching();
    auto* proxy = application->delegateForCallbacks();
    // The launch itself asked for registration once.
    ASSERT_EQ(registrations, 1);

    // A failure before any request has nothing to answer, so no line appears; the request that
    // follows only calls the registrar again.
    proxy->application_didFailToRegisterForRemoteNotificationsWithError(
        application.get(), NSError::create("domain", 1).ptr());
    script.call("MessagingModule", "registerForRemoteNotifications", json::array(), true);
    EXPECT_THAT(script.takeLines(), IsEmpty());
    EXPECT_EQ(registrations, 2);

    // This failure answers the pending request, using the error's localized description as the
    // error text.
    proxy->application_didFailToRegisterForRemoteNotificationsWithError(application.get(),
        NSError::create("NSCocoaErrorDomain", 3000,
            dictionary({ { std::string(NSError::localizedDescriptionKey), "no entitlement" } }))
            .ptr());
    EXPECT_THAT(script.takeLines(),
        ElementsAre(json { { "answer", { { "registered", false }, { "error", "no entitlement" } } } }));

    // The device token answers this request with registered true.
    script.call("MessagingModule", "registerForRemoteNotifications", json::array(), true);
    application->setRegisteredForRemoteNotifications(true);
    proxy->application_didRegisterForRemoteNotificationsWithDeviceToken(
        application.get(), NSData::create({ 1, 2, 3 }).ptr());
    EXPECT_THAT(script.takeLines(), ElementsAre(json { { "answer", { { "registered", true } } } }));

    // With the application marked registered, this request is answered without waiting for an
    // outcome. The registrar was still called for the launch and for each of the three requests,
    // giving 4.
    script.call("MessagingModule", "registerForRemoteNotifications", json::array(), true);
    EXPECT_THAT(script.takeLines(), ElementsAre(json { { "answer", { { "registered", true } } } }));
    EXPECT_EQ(registrations, 4);
}

TEST_F(MessagingModuleTest, AsAnInterceptorItAnnouncesMessagesAndAnswersItsShareWithNoData)
{
    AppDelegateProxy::install(application.get());
    finishLaunching();
    script.listen("MessagingModule", { "message" });

    // Both payloads get NoData through the proxy, but only the message is announced.
    for (const auto& payload : { message, otherNotification }) {
        std::vector<UIBackgroundFetchResult> results;
        auto handler = UIBackgroundFetchCompletionHandler::create(
            [&](UIBackgroundFetchResult result) { results.push_back(result); });
        application->delegateForCallbacks()->application_didReceiveRemoteNotification_fetchCompletionHandler(
            application.get(), dictionary(payload).get(), handler.ptr());
        EXPECT_THAT(results, ElementsAre(UIBackgroundFetchResult::NoData));
    }
    EXPECT_THAT(script.takeLines(), ElementsAre(event("message", message)));
}

TEST_F(MessagingModuleTest, HandsTheDeviceTokenToTheMessagingPartAndAnnouncesItsRegistrationToken)
{
    // FirebaseApp is configured first; the messaging instance checked below must then hold the
    // device token.
    FirebaseApp::configure();
    finishLaunching();
    script.listen("MessagingModule", { "messagingToken" });
    auto token = NSData::create({ 0xde, 0xad, 0xbe, 0xef });

    // Calls the module directly, not through a proxy.
    module().application_didRegisterForRemoteNotificationsWithDeviceToken(application.get(), token.ptr());

    auto* messaging = FirebaseMessaging::messaging();
    ASSERT_TRUE(messaging->APNSToken());
    EXPECT_EQ(messaging->APNSToken()->bytes(), token->bytes());
    // The announced token is the messaging part's registration token, not the device token bytes.
    EXPECT_THAT(script.takeLines(),
        ElementsAre(event("messagingToken", { { "token", messaging->registrationToken() } })));
}

// Whether the module asks for registration at launch: the Info.plist setting,
// and an app woken in the background by a notification.
struct LaunchRegistrationCase {
    const char* name;
    const char* infoEntries;
    bool launchedForNotification;
    UIApplicationState state;
    int expectedRegistrations;
};

// Prints only the case name, so gtest output names the case instead of dumping the struct's bytes.
void PrintTo(const LaunchRegistrationCase& launch, std::ostream* stream)
{
    *stream << launch.name;
}

class MessagingModuleLaunchRegistration : public testing::TestWithParam<LaunchRegistrationCase> { };

// Builds its own fixture folder and application, because each case needs different Info entries
// and application state.
TEST_P(MessagingModuleLaunchRegistration, FollowsTheSettingAndAsksAgainForABackgroundNotificationLaunch)
{
    const auto& parameters = GetParam();
    FixtureApp appFolder(parameters.infoEntries);
    auto application = UIApplication::createSharedApplication();
    application->setApplicationState(parameters.state);
    int registrations = 0;
    application->setRemoteNotificationRegistrar([&] { ++registrations; });
    // The launch options hold the message under the remote-notification key only for notification
    // launches.
    auto launchOptions = parameters.launchedForNotification
        ? dictionary({ { UIApplicationLaunchOptionsRemoteNotificationKey, message } })
        : nullptr;
    ScriptedBridge script(launchOptions.get());

    NSNotificationCenter::defaultCenter().postNotificationName(
        UIApplicationDidFinishLaunchingNotification, application.ptr());

    EXPECT_EQ(registrations, parameters.expectedRegistrations);
}

// The setting alone gives 1 registration, or 0 when it is false. A notification launch in the
// background adds 1, so absent gives 2 and false gives 1. The same launch in the Inactive state
// adds none.
INSTANTIATE_TEST_SUITE_P(Cases, MessagingModuleLaunchRegistration,
    testing::Values(LaunchRegistrationCase { "SettingAbsent", "", false, UIApplicationState::Active, 1 },
        LaunchRegistrationCase { "SettingYes", "<key>MessagingAutoRegistrationEnabled</key><true/>", false,
            UIApplicationState::Active, 1 },
        LaunchRegistrationCase { "SettingNo", "<key>MessagingAutoRegistrationEnabled</key><false/>", false,
            UIApplicationState::Active, 0 },
        LaunchRegistrationCase {
            "SettingAbsentWokenInBackground", "", true, UIApplicationState::Background, 2 },
        LaunchRegistrationCase { "SettingNoWokenInBackground",
            "<key>MessagingAutoRegistrationEnabled</key><false/>", true, UIApplicationState::Background, 1 },
        LaunchRegistrationCase { "SettingNoLaunchedForNotificationInForeground",
            "<key>MessagingAutoRegistrationEnabled</key><false/>", true, UIApplicationState::Inactive, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

}
