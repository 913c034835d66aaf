/*
 * Sets up the app at launch and then passes its later system callbacks on. Launch gives the map
 * service its key and sets up the script runtime and bridge. It then builds a root view from the
 * script bundle, puts that view in a new key window, configures Firebase and makes this object the
 * notification center's delegate. URL, user-activity and remote-notification callbacks go
 * unchanged to DeepLinkManager and PushNotificationModule. Orientation notifications start at
 * launch and stop at termination.
 */
#include "AppDelegate.h"

#include "BuildSettings.h"
#include "Firebase/FirebaseApp.h"
#include "Foundation/NSBundle.h"
#include "Maps/MapServices.h"
#include "ScriptModules/DeepLinkManager.h"
#include "ScriptModules/PushNotificationModule.h"
#include "ScriptRuntime/ScriptRuntime.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UserNotifications/UNUserNotificationCenter.h"
#include "objc/SendMessage.h"

OBJC_DEFINE_CLASS(AppDelegate, UIApplicationDelegate, ScriptBridgeDelegate, UNUserNotificationCenterDelegate)

static constexpr std::string_view rootComponentName = "Tolmaren";

void AppDelegate::setWindow(UIWindow* window)
{
    // Assigning the window that is already held does nothing.
    if (window == m_window.get())
        return;
    m_window = window;
}

bool AppDelegate::application_didFinishLaunchingWithOptions(
    UIApplication* application, NSDictionary* launchOptions)
{
    // Both arguments stay referenced until launch returns.
    RefPtr<UIApplication> protectedApplication = application;
    RefPtr<NSDictionary> protectedLaunchOptions = launchOptions;
    MapServices::provideAPIKey(BuildSettings::mapServiceKey);

    // The runtime is set up before the bridge below is created.
    setUpScriptRuntime(application, false);

    // With this object as the bridge's delegate, scriptURLForBridge supplies the bundle location.
    auto bridge = ScriptBridge::create(this, launchOptions);

    UIDevice::currentDevice().beginGeneratingDeviceOrientationNotifications();

    auto initialProperties = prepareInitialProps();
    // The root view shows the component named by rootComponentName and gets the dictionary from
    // prepareInitialProps, which is empty.
    auto rootView = createRootView(bridge.ptr(), rootComponentName, initialProperties.get(), false);

    sendMessage(rootView.get(), &UIView::setBackgroundColor, &UIColor::systemBackgroundColor());

    // The window covers the main screen's bounds, and setWindow keeps a strong reference to it.
    setWindow(UIWindow::initWithFrame(UIScreen::mainScreen().bounds()).ptr());

    auto rootViewController = UIViewController::create();
    rootViewController->setView(rootView.get());
    // The root view controller is installed before the window becomes key and visible.
    RefPtr<UIWindow>(window())->setRootViewController(rootViewController.ptr());
    RefPtr<UIWindow>(window())->makeKeyAndVisible();

    FirebaseApp::configure();

    // Without this delegate, the two userNotificationCenter methods below are never called.
    UNUserNotificationCenter::currentNotificationCenter().setDelegate(this);

    return true;
}

// Returns null when the main bundle has no main.jsbundle resource.
RefPtr<NSURL> AppDelegate::scriptURLForBridge(ScriptBridge*)
{
    return NSBundle::mainBundle()->URLForResource_withExtension("main", "jsbundle");
}

// Entries added here reach the root component as its initial properties.
RefPtr<NSMutableDictionary> AppDelegate::prepareInitialProps()
{
    return NSMutableDictionary::create();
}

bool AppDelegate::application_openURL_options(UIApplication* application, NSURL* url, NSDictionary* options)
{
    // The result tells the system whether the URL was handled.
    return DeepLinkManager::application_openURL_options(application, url, options);
}

bool AppDelegate::application_continueUserActivity_restorationHandler(UIApplication* application,
    NSUserActivity* userActivity, UIUserActivityRestorationHandler* restorationHandler)
{
    return DeepLinkManager::application_continueUserActivity_restorationHandler(
        application, userActivity, restorationHandler);
}

void AppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication*, NSData* deviceToken)
{
    PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(deviceToken);
}

void AppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, NSError* error)
{
    PushNotificationModule::didFailToRegisterForRemoteNotificationsWithError(error);
}

void AppDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler(
    UIApplication*, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* completionHandler)
{
    PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(userInfo, completionHandler);
}

void AppDelegate::userNotificationCenter_willPresentNotification_withCompletionHandler(
    UNUserNotificationCenter*, UNNotification*, UNNotificationPresentationHandler* completionHandler)
{
    // Notifications that arrive while the app is in the foreground are shown with badge, sound and
    // alert, not suppressed.
    completionHandler->call(UNNotificationPresentationOptionBadge | UNNotificationPresentationOptionSound
        | UNNotificationPresentationOptionAlert);
}

void AppDelegate::userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
    UNUserNotificationCenter*, UNNotificationResponse* response,
    UNNotificationResponseHandler* completionHandler)
{
    PushNotificationModule::didReceiveNotificationResponse(response);
    // The handler is called only after the module has taken the response.
    completionHandler->call();
}

void AppDelegate::applicationWillTerminate(UIApplication*)
{
    // Stops the notifications that launch began.
    UIDevice::currentDevice().endGeneratingDeviceOrientationNotifications();
}
