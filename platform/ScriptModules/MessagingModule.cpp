/*
 * Connects the notification center, the app delegate and the messaging service to the script side.
 * When launching ends, only the first module to get there takes over. It updates the root view's
 * isHeadless, becomes the notification center's delegate (keeping the previous one and which of
 * its three methods it answers), registers as interceptor and messaging delegate, and asks for
 * remote notifications. Notification callbacks send "message" and "messageOpened" events for
 * service messages, then forward to the previous delegate when it answers, or complete themselves.
 * Register requests wait for the registration's outcome, and the opened message waits for one
 * launchNotification call.
 */
#include "ScriptModules/MessagingModule.h"

#include "Firebase/AppDelegateProxy.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNumber.h"
#include "Foundation/ThreadAssertions.h"
#include "ScriptRuntime/RootView.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"
#include "UIKit/UIApplication.h"
#include "UserNotifications/UNUserNotificationCenter.h"
#include "objc/Selector.h"

#include <stdexcept>

OBJC_DEFINE_CLASS(MessagingModule, UNUserNotificationCenterDelegate, UIApplicationDelegate)
SCRIPT_MODULE(MessagingModule)

static bool isMessagingServiceMessage(NSDictionary* userInfo)
{
    // A service message is one whose user info holds the service's message-ID key; nil user info
    // is no message.
    return userInfo && userInfo->objectForKey(FirebaseMessaging::messageIDKey);
}

// Registration is automatic unless Info.plist's MessagingAutoRegistrationEnabled says NO.
static bool isAutoRegistrationEnabled()
{
    return NSBundle::mainBundle()->boolForInfoDictionaryKey("MessagingAutoRegistrationEnabled", true);
}

static RootView* rootView(UIApplication& application)
{
    auto* delegate = application.delegate();
    // A delegate that does not answer window gives nil, as do a missing window, a missing
    // controller or a view that is not a RootView.
    auto* window = objc::sendIfAnswered<&UIApplicationDelegate::window>(delegate).value_or(nullptr);
    auto* controller = window ? window->rootViewController() : nullptr;
    return controller ? dynamic_cast<RootView*>(controller->view()) : nullptr;
}

// A root component that declares "isHeadless" among its properties is told
// whether the app was launched in the background, without a visible UI.
static void updateHeadlessProperty(UIApplication& application)
{
    auto* view = rootView(application);
    // Only properties that already hold isHeadless are touched: its value is replaced, and the key
    // is never added.
    if (!view || !view->appProperties()->objectForKey("isHeadless"))
        return;
    // The copy is changed and then handed back whole through setAppProperties.
    auto properties = view->appProperties()->mutableCopy();
    properties->setObject_forKey(
        NSNumber::create(application.applicationState() == UIApplicationState::Background), "isHeadless");
    view->setAppProperties(properties.get());
}

Ref<MessagingModule> MessagingModule::create()
{
    auto module = adoptRef(new MessagingModule);
    module->observeEndOfLaunching();
    return module;
}

void MessagingModule::didFinishLaunching()
{
    ASSERT_MAIN_THREAD();
    // One module takes over, however many bridges the app has made.
    static bool tookOver = false;
    auto* application = UIApplication::sharedApplication();
    // With no shared application, tookOver stays false, and a later call may still take over.
    if (tookOver || !application)
        return;
    tookOver = true;

    updateHeadlessProperty(*application);
    takeOverNotificationCenter();
    if (auto* proxy = AppDelegateProxy::shared())
        proxy->registerInterceptor(this);
    if (auto* messaging = FirebaseMessaging::messaging())
        messaging->setDelegate(this);
    if (isAutoRegistrationEnabled())
        application->registerForRemoteNotifications();
    // An app woken in the background by a notification asks again, whatever the setting.
    if (launchedForRemoteNotification() && application->applicationState() == UIApplicationState::Background)
        application->registerForRemoteNotifications();
}

void MessagingModule::takeOverNotificationCenter()
{
    auto* center = &UNUserNotificationCenter::currentNotificationCenter();
    // With no previous delegate, m_originalDelegate stays unset, and every callback completes the
    // handler itself.
    if (auto delegate = center->delegate()) {
        m_originalDelegate = delegate.get();
        using N = UNUserNotificationCenterDelegate;
        // Whether the previous delegate answers each method is recorded only here; what it answers
        // later is not checked.
        m_originalDelegateAnswers = {
            objc::answers<&N::userNotificationCenter_willPresentNotification_withCompletionHandler>(
                delegate.get()),
            objc::answers<&N::userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler>(
                delegate.get()),
            objc::answers<&N::userNotificationCenter_openSettingsForNotification>(delegate.get()),
        };
    }
    center->setDelegate(this);
}

bool MessagingModule::launchedForRemoteNotification() const
{
    auto* options = launchOptions();
    // True when the launch options hold any value under the remote-notification key.
    return options && options->objectForKey(UIApplicationLaunchOptionsRemoteNotificationKey);
}

void MessagingModule::userNotificationCenter_willPresentNotification_withCompletionHandler(
    UNUserNotificationCenter* center, UNNotification* notification,
    UNNotificationPresentationHandler* completionHandler)
{
    auto* userInfo = notification->content().userInfo.get();
    bool isMessage = isMessagingServiceMessage(userInfo);
    // A service message is sent only while someone listens, but it is always given no presentation
    // options here.
    if (isMessage) {
        if (isListening())
            sendEvent("message", NSJSONSerialization::JSONWithObject(userInfo));
        completionHandler->call(UNNotificationPresentationOptionNone);
    }
    // A previous delegate that answers gets the same notification and handler, for service
    // messages too.
    if (auto delegate = m_originalDelegate.get();
        delegate && m_originalDelegateAnswers.willPresentNotification) {
        delegate->userNotificationCenter_willPresentNotification_withCompletionHandler(
            center, notification, completionHandler);
        return;
    }
    // Other notifications are given no presentation options only when no previous delegate takes
    // the call.
    if (!isMessage)
        completionHandler->call(UNNotificationPresentationOptionNone);
}

void MessagingModule::userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
    UNUserNotificationCenter* center, UNNotificationResponse* response,
    UNNotificationResponseHandler* completionHandler)
{
    auto* userInfo = response->notification()->content().userInfo.get();
    if (isMessagingServiceMessage(userInfo)) {
        // Kept even when nobody listens, so launchNotification can hand it out later; a later
        // opened message replaces it.
        m_openedMessage = userInfo;
        if (isListening())
            sendEvent("messageOpened", NSJSONSerialization::JSONWithObject(userInfo));
    }
    if (auto delegate = m_originalDelegate.get();
        delegate && m_originalDelegateAnswers.didReceiveNotificationResponse) {
        delegate->userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
            center, response, completionHandler);
        return;
    }
    // Completed here only when no previous delegate takes the call.
    completionHandler->call();
}

void MessagingModule::userNotificationCenter_openSettingsForNotification(
    UNUserNotificationCenter* center, UNNotification* notification)
{
    // When the previous delegate does not answer this method, nothing happens.
    if (auto delegate = m_originalDelegate.get();
        delegate && m_originalDelegateAnswers.openSettingsForNotification)
        delegate->userNotificationCenter_openSettingsForNotification(center, notification);
}

void MessagingModule::application_didRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication*, NSData* deviceToken)
{
    // The token goes to the service first; the waiting requests then learn whether the app now
    // counts as registered.
    if (auto* messaging = FirebaseMessaging::messaging())
        messaging->setAPNSToken(deviceToken);
    auto* application = UIApplication::sharedApplication();
    answerRegisterRequests(
        { { "registered", application && application->isRegisteredForRemoteNotifications() } });
}

void MessagingModule::application_didFailToRegisterForRemoteNotificationsWithError(
    UIApplication*, NSError* error)
{
    // Every waiting request gets the same failure, with the error's localized description.
    answerRegisterRequests({ { "registered", false }, { "error", error->localizedDescription() } });
}

void MessagingModule::application_didReceiveRemoteNotification_fetchCompletionHandler(
    UIApplication*, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* completionHandler)
{
    if (isMessagingServiceMessage(userInfo) && isListening())
        sendEvent("message", NSJSONSerialization::JSONWithObject(userInfo));
    // Completes with NoData every time, whether the notification was a service message and whether
    // anyone listens.
    completionHandler->call(UIBackgroundFetchResult::NoData);
}

void MessagingModule::messaging_didReceiveRegistrationToken(
    FirebaseMessaging*, const std::string& registrationToken)
{
    // A token that arrives while nobody listens is not kept.
    if (isListening())
        sendEvent("messagingToken", { { "token", registrationToken } });
}

void MessagingModule::registerForRemoteNotifications(std::optional<uint64_t> callbackId)
{
    ASSERT_MAIN_THREAD();
    auto* application = UIApplication::sharedApplication();
    // With no shared application, a waiting callback is never answered.
    if (!application)
        return;
    if (callbackId) {
        // A registered app is answered at once, though registration is still asked for below;
        // otherwise the callback waits for the delegate's outcome.
        if (application->isRegisteredForRemoteNotifications())
            answerCallback(*callbackId, { { "registered", true } });
        else
            m_openRegisterRequests.push_back(*callbackId);
    }
    // Asked for even when there is no callback.
    application->registerForRemoteNotifications();
}

void MessagingModule::answerRegisterRequests(const nlohmann::json& answer)
{
    // The list is emptied before answering, so each waiting request is answered once, and a
    // request added meanwhile waits for the next outcome.
    for (auto callbackId : std::exchange(m_openRegisterRequests, {}))
        answerCallback(callbackId, answer);
}

nlohmann::json MessagingModule::callMethod(
    std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId)
{
    if (method == "registerForRemoteNotifications") {
        // Runs on the main thread, where the shared application and the register requests are
        // used; the call itself answers null.
        onMainThread([this, callbackId] { registerForRemoteNotifications(callbackId); });
        return nullptr;
    }
    if (method == "launchNotification") {
        // Without a callback there is no way to answer, so the call is refused.
        if (!callbackId)
            throw std::invalid_argument("launchNotification answers through a callback");
        // The opened message is the main thread's; it is handed out once.
        onMainThread([this, callbackId] {
            // Nil is left behind, so a second call is answered with whatever JSONWithObject makes
            // of nil, as is a launch with no opened message.
            auto message = std::exchange(m_openedMessage, nullptr);
            answerCallback(*callbackId, NSJSONSerialization::JSONWithObject(message.get()));
        });
        return nullptr;
    }
    // Every other method goes to the base module.
    return ScriptModule::callMethod(method, args, callbackId);
}
