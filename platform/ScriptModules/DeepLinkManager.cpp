#include "ScriptModules/DeepLinkManager.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"
#include "UIKit/UIApplication.h"

SCRIPT_MODULE(DeepLinkManager)

// Links travel from the class-level operations to the listening instances
// as this announcement, carrying the link's absolute string under "url".
static constexpr std::string_view openedLinkNotification = "DeepLinkManagerOpenedLinkNotification";

static void announceLink(NSURL* url)
{
    auto userInfo = NSDictionary::create({ { "url", NSString::create(url->absoluteString()) } });
    NSNotificationCenter::defaultCenter().postNotificationName(
        openedLinkNotification, nullptr, userInfo.get());
}

// The page of a web-browsing activity; nil for an activity of any other type.
static NSURL* browsedPage(NSUserActivity* activity)
{
    if (!activity || activity->activityType() != NSUserActivityTypeBrowsingWeb)
        return nullptr;
    return activity->webpageURL();
}

RefPtr<DeepLinkManager> DeepLinkManager::create()
{
    return adoptRef(new DeepLinkManager);
}

DeepLinkManager::~DeepLinkManager()
{
    stopListening();
}

bool DeepLinkManager::application_openURL_options(UIApplication*, NSURL* url, NSDictionary*)
{
    if (url)
        announceLink(url);
    return true;
}

bool DeepLinkManager::application_continueUserActivity_restorationHandler(
    UIApplication*, NSUserActivity* userActivity, UIUserActivityRestorationHandler*)
{
    if (auto* page = browsedPage(userActivity))
        announceLink(page);
    return true;
}

void DeepLinkManager::startListening()
{
    m_observation = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(openedLinkNotification), [weakThis = WeakPtr(this)](const NSNotification& notification) {
            if (auto self = weakThis.get())
                self->sendEvent(
                    "url", { { "url", notification.userInfo->objectForKey<NSString>("url")->string() } });
        });
}

void DeepLinkManager::stopListening()
{
    if (auto observation = std::exchange(m_observation, nullptr))
        NSNotificationCenter::defaultCenter().removeObserver(observation.get());
}

// The URL that launched the app: an opened URL, or the page of a web-browsing
// activity; null for any other launch.
static nlohmann::json launchURLFrom(NSDictionary* launchOptions)
{
    if (!launchOptions)
        return nullptr;
    if (auto* url = launchOptions->objectForKey<NSURL>(UIApplicationLaunchOptionsURLKey))
        return url->absoluteString();
    auto* activityDictionary
        = launchOptions->objectForKey<NSDictionary>(UIApplicationLaunchOptionsUserActivityDictionaryKey);
    if (!activityDictionary)
        return nullptr;
    auto* type = activityDictionary->objectForKey<NSString>(UIApplicationLaunchOptionsUserActivityTypeKey);
    if (!type || type->string() != NSUserActivityTypeBrowsingWeb)
        return nullptr;
    auto* page = browsedPage(
        activityDictionary->objectForKey<NSUserActivity>(UIApplicationLaunchOptionsUserActivityKey));
    return page ? nlohmann::json(page->absoluteString()) : nlohmann::json();
}

nlohmann::json DeepLinkManager::callMethod(
    std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId)
{
    if (method != "launchURL")
        return ScriptModule::callMethod(method, args, callbackId);
    auto url = launchURLFrom(launchOptions());
    if (callbackId)
        answerCallback(*callbackId, url);
    return url;
}
