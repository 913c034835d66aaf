#pragma once

#include "UIKit/UIApplication.h"

#include <vector>

// Stands in front of the app delegate's link and remote-notification
// callbacks. For each, it first calls every registered interceptor that
// answers the callback, then the delegate, all with the same arguments.
// Installed while the library is configured, unless the app's Info.plist
// sets FirebaseAppDelegateProxyEnabled to NO. The launch and termination
// callbacks do not pass through it.
class AppDelegateProxy final : public UIApplicationDelegate {
    OBJC_CLASS(AppDelegateProxy)
public:
    static bool isEnabledByInfoPlist();
    // Puts the proxy in front of the application's delegate; once per process.
    static void install(UIApplication*);
    // Nil while the proxy is not installed.
    static AppDelegateProxy* shared();

    // Interceptors are kept until unregistered.
    void registerInterceptor(UIApplicationDelegate*);
    void unregisterInterceptor(UIApplicationDelegate*);

    // Links: the answer is the logical or of every participant's answer.
    bool application_openURL_options(UIApplication*, NSURL*, NSDictionary* options) override;
    bool application_continueUserActivity_restorationHandler(
        UIApplication*, NSUserActivity*, UIUserActivityRestorationHandler*) override;
    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        UIApplication*, NSData* deviceToken) override;
    void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, NSError*) override;
    // Every participant gets one shared handler and owes it one answer; once
    // each has answered, the system's handler gets NewData if any said so,
    // else Failed if any failed, else NoData.
    void application_didReceiveRemoteNotification_fetchCompletionHandler(
        UIApplication*, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler*) override;

private:
    explicit AppDelegateProxy(UIApplication* application)
        : m_application(application)
    {
    }
    class Participants;
    // The interceptors that answer the callback, then the delegate if it does.
    template <auto Method> void collectParticipants(Participants&) const;

    // The application owns the proxy as its callback interposer.
    UIApplication* m_application;
    std::vector<RefPtr<UIApplicationDelegate>> m_interceptors;
};
