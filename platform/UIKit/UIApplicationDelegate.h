/*
 * Declares the application delegate protocol: the result a background fetch reports, the block
 * types handed to delegate methods, the optional methods with inert default bodies, each method's
 * selector string, and collectAnsweredSelectors. registerClass calls collectAnsweredSelectors<T>
 * for each class that adopts this protocol. As a result, that class's selector list, and with it
 * respondsToSelector, covers only the methods the class overrides.
 */
#pragma once

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserActivity.h"
#include "objc/Block.h"
#include "objc/Class.h"

class UIApplication;
class UIWindow;

// The delegate passes one of these to the fetch completion handler to say whether the fetch found
// new data.
enum class UIBackgroundFetchResult {
    NewData = 0,
    NoData = 1,
    Failed = 2,
};

using UIBackgroundFetchCompletionHandler = objc::Block<void(UIBackgroundFetchResult)>;
using UIUserActivityRestorationHandler = objc::Block<void(NSArray*)>;

// What the application tells its delegate. Every method is optional: callers
// send one only to a delegate that answers it (objc::sendIfAnswered), and a
// class answers exactly the methods it declares.
class UIApplicationDelegate : public virtual objc::Object {
public:
    // The default bodies answer false or nil, or do nothing; only overriding a method makes a
    // class answer its selector.
    virtual bool application_didFinishLaunchingWithOptions(UIApplication*, NSDictionary*) { return false; }
    virtual void applicationWillTerminate(UIApplication*) { }
    virtual bool application_openURL_options(UIApplication*, NSURL*, NSDictionary*) { return false; }
    virtual bool application_continueUserActivity_restorationHandler(
        UIApplication*, NSUserActivity*, UIUserActivityRestorationHandler*)
    {
        return false;
    }
    virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, NSData*) { }
    virtual void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, NSError*) { }
    virtual void application_didReceiveRemoteNotification_fetchCompletionHandler(
        UIApplication*, NSDictionary*, UIBackgroundFetchCompletionHandler*)
    {
    }
    virtual UIWindow* window() const { return nullptr; }

    template <typename T> static void collectAnsweredSelectors(std::vector<std::string_view>&);
};

// Each entry ties a method to its selector string. These entries must come before
// collectAnsweredSelectors below, because OBJC_OPTIONAL_METHOD reads them through objc::selector.
OBJC_SELECTOR(UIApplicationDelegate, application_didFinishLaunchingWithOptions,
    "application:didFinishLaunchingWithOptions:");
OBJC_SELECTOR(UIApplicationDelegate, applicationWillTerminate, "applicationWillTerminate:");
OBJC_SELECTOR(UIApplicationDelegate, application_openURL_options, "application:openURL:options:");
OBJC_SELECTOR(UIApplicationDelegate, application_continueUserActivity_restorationHandler,
    "application:continueUserActivity:restorationHandler:");
OBJC_SELECTOR(UIApplicationDelegate, application_didRegisterForRemoteNotificationsWithDeviceToken,
    "application:didRegisterForRemoteNotificationsWithDeviceToken:");
OBJC_SELECTOR(UIApplicationDelegate, application_didFailToRegisterForRemoteNotificationsWithError,
    "application:didFailToRegisterForRemoteNotificationsWithError:");
OBJC_SELECTOR(UIApplicationDelegate, application_didReceiveRemoteNotification_fetchCompletionHandler,
    "application:didReceiveRemoteNotification:fetchCompletionHandler:");
OBJC_SELECTOR(UIApplicationDelegate, window, "window");

// Pushes a method's selector when &T::method has a different type from the protocol's. That
// happens only when T, or a class between T and the protocol, redeclares the method. For a
// delegate that overrides only application_didFinishLaunchingWithOptions and window, the list gets
// "application:didFinishLaunchingWithOptions:" and then "window", in the order written here.
template <typename T>
void UIApplicationDelegate::collectAnsweredSelectors(std::vector<std::string_view>& selectors)
{
    using P = UIApplicationDelegate;
    OBJC_OPTIONAL_METHOD(P, application_didFinishLaunchingWithOptions);
    OBJC_OPTIONAL_METHOD(P, applicationWillTerminate);
    OBJC_OPTIONAL_METHOD(P, application_openURL_options);
    OBJC_OPTIONAL_METHOD(P, application_continueUserActivity_restorationHandler);
    OBJC_OPTIONAL_METHOD(P, application_didRegisterForRemoteNotificationsWithDeviceToken);
    OBJC_OPTIONAL_METHOD(P, application_didFailToRegisterForRemoteNotificationsWithError);
    OBJC_OPTIONAL_METHOD(P, application_didReceiveRemoteNotification_fetchCompletionHandler);
    OBJC_OPTIONAL_METHOD(P, window);
}
