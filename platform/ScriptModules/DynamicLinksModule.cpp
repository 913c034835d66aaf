/*
 * Sends a "dynamicLink" event for each opened URL or web-browsing page that the dynamic-links
 * service recognizes. It sends only while this instance listens. It registers with the
 * app-delegate proxy only when launching ends, so links from before then are not seen.
 */
#include "ScriptModules/DynamicLinksModule.h"

#include "Firebase/AppDelegateProxy.h"
#include "Firebase/FirebaseDynamicLinks.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"

OBJC_DEFINE_CLASS(DynamicLinksModule, UIApplicationDelegate)
SCRIPT_MODULE(DynamicLinksModule)

Ref<DynamicLinksModule> DynamicLinksModule::create()
{
    auto module = adoptRef(new DynamicLinksModule);
    module->observeEndOfLaunching();
    return module;
}

void DynamicLinksModule::didFinishLaunching()
{
    if (auto* proxy = AppDelegateProxy::shared())
        proxy->registerInterceptor(this);
}

bool DynamicLinksModule::application_openURL_options(UIApplication*, NSURL* url, NSDictionary*)
{
    sendIfDynamicLink(url);
    // Answers NO, as the header states, whether or not the link was sent.
    return false;
}

bool DynamicLinksModule::application_continueUserActivity_restorationHandler(
    UIApplication*, NSUserActivity* userActivity, UIUserActivityRestorationHandler*)
{
    if (userActivity && userActivity->activityType() == NSUserActivityTypeBrowsingWeb)
        sendIfDynamicLink(userActivity->webpageURL());
    return false;
}

void DynamicLinksModule::sendIfDynamicLink(NSURL* url)
{
    // A nil URL, an instance nobody listens to, or a link the service does not recognize sends
    // nothing.
    if (url && isListening() && FirebaseDynamicLinks::isDynamicLink(url))
        sendEvent("dynamicLink", { { "url", url->absoluteString() } });
}
