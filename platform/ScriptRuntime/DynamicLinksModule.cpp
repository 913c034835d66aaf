/*
 * Waits for launching to finish, then registers as an interceptor on the app-delegate proxy.
 * Opened URLs, and web-browsing user activities, are sent to the script side as "dynamicLink"
 * events when they are dynamic links and the script side observes.
 */
#include "ScriptRuntime/DynamicLinksModule.h"

#include "Firebase/AppDelegateProxy.h"
#include "Firebase/FirebaseDynamicLinks.h"
#include "Foundation/NSNotificationCenter.h"
#include "ScriptRuntime/ScriptBridge.h"

OBJC_DEFINE_CLASS(DynamicLinksModule, UIApplicationDelegate)

RefPtr<DynamicLinksModule> DynamicLinksModule::create()
{
    auto module = adoptRef(new DynamicLinksModule);
    // The observer holds only a weak pointer, so it never keeps the module alive.
    module->m_launchObservation = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(UIApplicationDidFinishLaunchingNotification),
        [weakModule = WeakPtr(module.get())](const NSNotification&) {
            if (auto module = weakModule.get())
                module->didFinishLaunching();
        });
    return module;
}

DynamicLinksModule::~DynamicLinksModule()
{
    if (m_launchObservation)
        NSNotificationCenter::defaultCenter().removeObserver(m_launchObservation.get());
}

void DynamicLinksModule::didFinishLaunching()
{
    // Removing the observation at the first launch notification makes registration happen once;
    // exchange leaves null, so the destructor does not remove it again.
    NSNotificationCenter::defaultCenter().removeObserver(std::exchange(m_launchObservation, nullptr).get());
    if (auto* proxy = AppDelegateProxy::shared())
        proxy->registerInterceptor(this);
}

bool DynamicLinksModule::application_openURL_options(UIApplication*, NSURL* url, NSDictionary*)
{
    sendIfDynamicLink(url);
    return false;
}

bool DynamicLinksModule::application_continueUserActivity_restorationHandler(
    UIApplication*, NSUserActivity* userActivity, UIUserActivityRestorationHandler*)
{
    // User activities of any other type are ignored.
    if (userActivity && userActivity->activityType() == NSUserActivityTypeBrowsingWeb)
        sendIfDynamicLink(userActivity->webpageURL());
    return false;
}

void DynamicLinksModule::sendIfDynamicLink(NSURL* url)
{
    if (url && isObserving() && FirebaseDynamicLinks::isDynamicLink(url))
        sendEvent("dynamicLink", { { "url", url->absoluteString() } });
}
