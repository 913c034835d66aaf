/*
 * Declares AppDelegate, the responder that serves as application delegate, script bridge delegate
 * and notification center delegate in one object. Launch builds its window and root view, and the
 * other overrides pass their events on to script modules. The window is owned through m_window,
 * and window() returns it without a reference.
 */
#pragma once

#include "ScriptRuntime/ScriptBridgeDelegate.h"
#include "UIKit/UIApplication.h"
#include "UserNotifications/UNUserNotificationCenterDelegate.h"

class AppDelegate final : public UIResponder,
                          public UIApplicationDelegate,
                          public ScriptBridgeDelegate,
                          public UNUserNotificationCenterDelegate {
    OBJC_CLASS(AppDelegate)
public:
    /* Null until launch calls setWindow. */
    UIWindow* window() const override { return m_window.get(); }
    void setWindow(UIWindow*);

    bool application_didFinishLaunchingWithOptions(UIApplication*, NSDictionary* launchOptions) override;
    RefPtr<NSURL> scriptURLForBridge(ScriptBridge*) override;
    /* Not an override; launch calls it to build the root view's initial properties. */
    RefPtr<NSMutableDictionary> prepareInitialProps();

    bool application_openURL_options(UIApplication*, NSURL*, NSDictionary* options) override;
    bool application_continueUserActivity_restorationHandler(
        UIApplication*, NSUserActivity*, UIUserActivityRestorationHandler*) override;

    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        UIApplication*, NSData* deviceToken) override;
    void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, NSError*) override;
    void application_didReceiveRemoteNotification_fetchCompletionHandler(
        UIApplication*, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler*) override;

    void userNotificationCenter_willPresentNotification_withCompletionHandler(
        UNUserNotificationCenter*, UNNotification*, UNNotificationPresentationHandler*) override;
    void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        UNUserNotificationCenter*, UNNotificationResponse*, UNNotificationResponseHandler*) override;

    void applicationWillTerminate(UIApplication*) override;

private:
    /* Holds the launch window alive for the app's lifetime. */
    RefPtr<UIWindow> m_window;
};
