/*
 * Turns opened URLs and web-browsing activities into "url" events, and answers launchURL from the
 * bridge's launch options. startListening and stopListening add the instance to the shared
 * ListeningInstances set and remove it again. The destructor removes it too, so a destroyed
 * instance is not sent events through the set. The delegate callbacks are static and reach
 * instances only through that set.
 */
#include "ScriptModules/DeepLinkManager.h"

#include "Foundation/NSString.h"
#include "ScriptRuntime/ListeningInstances.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"
#include "UIKit/UIApplication.h"

SCRIPT_MODULE(DeepLinkManager)

// The page of a web-browsing activity; nil for an activity of any other type.
static NSURL* browsedPage(NSUserActivity* activity)
{
    if (!activity || activity->activityType() != NSUserActivityTypeBrowsingWeb)
        return nullptr;
    return activity->webpageURL();
}

Ref<DeepLinkManager> DeepLinkManager::create()
{
    return adoptRef(new DeepLinkManager);
}

DeepLinkManager::~DeepLinkManager()
{
    // Removes this instance from the shared set, as stopListening does, even if it never started
    // listening.
    stopListening();
}

void DeepLinkManager::announceLink(NSURL* url)
{
    auto listening = ListeningInstances<DeepLinkManager>::now();
    if (listening.empty())
        return;
    // Built in place: a JSON initializer list costs more than the whole rest of the announcement.
    auto body = nlohmann::json::object();
    body.emplace("url", url->absoluteString());
    // Every listener but the last gets a copy of the body, and the last takes it by move: with
    // three listeners, two copies are made.
    for (size_t i = 0; i + 1 < listening.size(); ++i)
        listening[i]->sendEvent("url", body);
    listening.back()->sendEvent("url", std::move(body));
}

bool DeepLinkManager::application_openURL_options(UIApplication*, NSURL* url, NSDictionary*)
{
    if (url)
        announceLink(url);
    // Answers YES even when the URL is nil and nothing is announced.
    return true;
}

bool DeepLinkManager::application_continueUserActivity_restorationHandler(
    UIApplication*, NSUserActivity* userActivity, UIUserActivityRestorationHandler*)
{
    if (auto* page = browsedPage(userActivity))
        announceLink(page);
    // Any activity that is not web browsing, or that has no page URL, announces nothing but is
    // still answered YES.
    return true;
}

void DeepLinkManager::startListening()
{
    ListeningInstances<DeepLinkManager>::add(*this);
}

void DeepLinkManager::stopListening()
{
    ListeningInstances<DeepLinkManager>::remove(*this);
}

// The URL that launched the app: an opened URL, or the page of a web-browsing
// activity; null for any other launch.
static nlohmann::json launchURLFrom(NSDictionary* launchOptions)
{
    if (!launchOptions)
        return nullptr;
    // An opened URL wins over a user activity when the options hold both.
    if (auto* url = launchOptions->objectForKey<NSURL>(UIApplicationLaunchOptionsURLKey))
        return url->absoluteString();
    auto* activityDictionary
        = launchOptions->objectForKey<NSDictionary>(UIApplicationLaunchOptionsUserActivityDictionaryKey);
    if (!activityDictionary)
        return nullptr;
    auto* type = activityDictionary->objectForKey<NSString>(UIApplicationLaunchOptionsUserActivityTypeKey);
    // The activity type is checked in the dictionary first, and browsedPage checks the activity's
    // own type again.
    if (!type || type->string() != NSUserActivityTypeBrowsingWeb)
        return nullptr;
    auto* page = browsedPage(
        activityDictionary->objectForKey<NSUserActivity>(UIApplicationLaunchOptionsUserActivityKey));
    // A browsing activity that carries no page URL also yields null.
    return page ? nlohmann::json(page->absoluteString()) : nlohmann::json();
}

nlohmann::json DeepLinkManager::callMethod(
    std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId)
{
    if (method != "launchURL")
        return ScriptModule::callMethod(method, args, callbackId);
    auto url = launchURLFrom(launchOptions());
    // The URL goes both to the callback, when there is one, and back as the call's answer.
    if (callbackId)
        answerCallback(*callbackId, url);
    return url;
}
