#include "Firebase/AppDelegateProxy.h"

#include "Firebase/FetchResultCollector.h"
#include "Foundation/NSBundle.h"
#include "Foundation/ThreadAssertions.h"

#include <algorithm>

OBJC_DEFINE_CLASS(AppDelegateProxy, UIApplicationDelegate)

// Installed once and kept for the life of the process.
static AppDelegateProxy* s_sharedProxy;

bool AppDelegateProxy::isEnabledByInfoPlist()
{
    return NSBundle::mainBundle()->boolForInfoDictionaryKey("FirebaseAppDelegateProxyEnabled", true);
}

void AppDelegateProxy::install(UIApplication* application)
{
    ASSERT_MAIN_THREAD();
    if (!application || s_sharedProxy)
        return;
    s_sharedProxy = new AppDelegateProxy(application);
    application->setCallbackInterposer(s_sharedProxy);
}

AppDelegateProxy* AppDelegateProxy::shared()
{
    return s_sharedProxy;
}

void AppDelegateProxy::registerInterceptor(UIApplicationDelegate* interceptor)
{
    ASSERT_MAIN_THREAD();
    auto isRegistered = std::ranges::find(m_interceptors, interceptor, &RefPtr<UIApplicationDelegate>::get)
        != m_interceptors.end();
    if (!interceptor || interceptor == this || isRegistered)
        return;
    m_interceptors.emplace_back(interceptor);
}

void AppDelegateProxy::unregisterInterceptor(UIApplicationDelegate* interceptor)
{
    ASSERT_MAIN_THREAD();
    std::erase_if(m_interceptors, [&](auto& registered) { return registered.get() == interceptor; });
}

template <auto Method> std::vector<RefPtr<UIApplicationDelegate>> AppDelegateProxy::participantsFor() const
{
    std::vector<RefPtr<UIApplicationDelegate>> participants;
    for (auto& interceptor : m_interceptors) {
        if (objc::answers<Method>(interceptor.get()))
            participants.push_back(interceptor);
    }
    if (auto* delegate = m_application->delegate(); objc::answers<Method>(delegate))
        participants.emplace_back(delegate);
    return participants;
}

bool AppDelegateProxy::application_openURL_options(
    UIApplication* application, NSURL* url, NSDictionary* options)
{
    ASSERT_MAIN_THREAD();
    bool handled = false;
    for (auto& participant : participantsFor<&UIApplicationDelegate::application_openURL_options>())
        handled |= participant->application_openURL_options(application, url, options);
    return handled;
}

bool AppDelegateProxy::application_continueUserActivity_restorationHandler(UIApplication* application,
    NSUserActivity* userActivity, UIUserActivityRestorationHandler* restorationHandler)
{
    ASSERT_MAIN_THREAD();
    bool handled = false;
    for (auto& participant :
        participantsFor<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>())
        handled |= participant->application_continueUserActivity_restorationHandler(
            application, userActivity, restorationHandler);
    return handled;
}

void AppDelegateProxy::application_didRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication* application, NSData* deviceToken)
{
    ASSERT_MAIN_THREAD();
    for (auto& participant : participantsFor<
             &UIApplicationDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken>())
        participant->application_didRegisterForRemoteNotificationsWithDeviceToken(application, deviceToken);
}

void AppDelegateProxy::application_didFailToRegisterForRemoteNotificationsWithError(
    UIApplication* application, NSError* error)
{
    ASSERT_MAIN_THREAD();
    for (auto& participant : participantsFor<
             &UIApplicationDelegate::application_didFailToRegisterForRemoteNotificationsWithError>())
        participant->application_didFailToRegisterForRemoteNotificationsWithError(application, error);
}

void AppDelegateProxy::application_didReceiveRemoteNotification_fetchCompletionHandler(
    UIApplication* application, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* completionHandler)
{
    ASSERT_MAIN_THREAD();
    auto participants = participantsFor<
        &UIApplicationDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler>();
    auto collector = FetchResultCollector::create(completionHandler, participants.size());
    auto sharedHandler = collector->sharedHandler();
    for (auto& participant : participants) {
        collector->participantWillBeCalled();
        participant->application_didReceiveRemoteNotification_fetchCompletionHandler(
            application, userInfo, sharedHandler.get());
        collector->participantWasCalled();
    }
}
