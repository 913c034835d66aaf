/*
 * Turns the system's push events into script-side events and hands each one to every instance
 * listening at that moment, through a snapshot of ListeningInstances. A remote notification's
 * completion handler is wrapped in one Delivery that all receiving instances share. Each instance
 * files the Delivery under a fresh UUID in m_pendingDeliveries and sends that id with the event.
 * The script side answers through completeDelivery, which runs on the main thread. Whichever path
 * answers first reaches the system: the script's answer, the no-listener callback, no instance
 * listening, or the module's destruction; later answers find the handler gone and do nothing.
 */
#include "ScriptModules/PushNotificationModule.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUUID.h"
#include "Foundation/ThreadAssertions.h"
#include "ScriptRuntime/ListeningInstances.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"
#include "UIKit/UIApplication.h"

#include <stdexcept>

SCRIPT_MODULE(PushNotificationModule)

// A remote notification's completion handler, shared by the listening
// instances that were handed the delivery: the system hears one answer, the first.
class PushNotificationModule::Delivery final : public objc::Object {
public:
    explicit Delivery(UIBackgroundFetchCompletionHandler* handler)
        : m_handler(handler)
    {
    }
    void complete(UIBackgroundFetchResult result)
    {
        // std::exchange clears m_handler before the call, so a second complete() from another
        // instance or a destructor finds null and the handler runs at most once.
        if (auto handler = std::exchange(m_handler, nullptr))
            handler->call(result);
    }

private:
    RefPtr<UIBackgroundFetchCompletionHandler> m_handler;
};

// Builds the script-side description of a notification response; the action identifier appears
// both inside userInfo and at the top level.
static nlohmann::json describeResponse(UNNotificationResponse* response)
{
    auto* notification = response->notification();
    const auto& content = notification->content();
    auto userInfo = NSJSONSerialization::JSONWithObject(content.userInfo.get());
    // A userInfo that does not convert to a JSON object is replaced by an empty one, so the keys
    // below can still be added to it.
    if (!userInfo.is_object())
        userInfo = nlohmann::json::object();
    userInfo["userInteraction"] = 1;
    userInfo["actionIdentifier"] = response->actionIdentifier();
    nlohmann::json description = {
        { "identifier", notification->identifier() },
        { "date", NSJSONSerialization::JSONWithObject(notification->date()) },
        { "title", content.title },
        { "subtitle", content.subtitle },
        { "body", content.body },
        { "badge", NSJSONSerialization::JSONWithObject(content.badge.get()) },
        { "sound", content.sound },
        { "category", content.categoryIdentifier },
        { "thread", content.threadIdentifier },
        { "userInfo", std::move(userInfo) },
        { "actionIdentifier", response->actionIdentifier() },
    };
    // Only text-input responses get a userText key.
    if (auto* textInput = dynamic_cast<UNTextInputNotificationResponse*>(response))
        description["userText"] = textInput->userText();
    return description;
}

Ref<PushNotificationModule> PushNotificationModule::create()
{
    return adoptRef(new PushNotificationModule);
}

PushNotificationModule::~PushNotificationModule()
{
    // Stopping first keeps this instance out of any snapshot taken while its pending deliveries
    // are answered below.
    stopListening();
    for (const auto& [deliveryId, delivery] : m_pendingDeliveries)
        delivery->complete(UIBackgroundFetchResult::NoData);
}

void PushNotificationModule::announce(std::string_view event, nlohmann::json body)
{
    // The empty check is needed because back() on an empty snapshot would be undefined.
    auto listening = ListeningInstances<PushNotificationModule>::now();
    if (listening.empty())
        return;
    // Every listener but the last gets a copy and the last takes the body by move: with three
    // listeners, two copies and one move.
    for (size_t i = 0; i + 1 < listening.size(); ++i)
        listening[i]->sendEvent(event, body);
    listening.back()->sendEvent(event, std::move(body));
}

void PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(NSData* deviceToken)
{
    // A null token is still announced, as an empty string.
    announce("register", { { "token", deviceToken ? deviceToken->hexadecimalString() : std::string() } });
}

void PushNotificationModule::didFailToRegisterForRemoteNotificationsWithError(NSError* error)
{
    announce("registrationError",
        {
            { "message", error->localizedDescription() },
            { "code", error->code() },
            { "details", NSJSONSerialization::JSONWithObject(error->userInfo()) },
        });
}

void PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(
    NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* completionHandler)
{
    // Delivery is reference-counted; each pending entry holds one reference, so it outlives this
    // local and stays alive while any instance is still waiting on it.
    auto delivery = adoptRef(new Delivery(completionHandler));
    auto listening = ListeningInstances<PushNotificationModule>::now();
    if (listening.empty()) {
        // Nobody will ever report this delivery as finished; the system still needs its answer.
        delivery->complete(UIBackgroundFetchResult::NoData);
        return;
    }
    auto payload = NSJSONSerialization::JSONWithObject(userInfo);
    // A non-object payload becomes an empty object, so deliver() can add deliveryId to it.
    if (!payload.is_object())
        payload = nlohmann::json::object();
    for (size_t i = 0; i + 1 < listening.size(); ++i)
        listening[i]->deliver(payload, delivery.ptr());
    listening.back()->deliver(std::move(payload), delivery.ptr());
}

void PushNotificationModule::didReceiveNotificationResponse(UNNotificationResponse* response)
{
    announce("notificationResponse", describeResponse(response));
}

void PushNotificationModule::startListening()
{
    ListeningInstances<PushNotificationModule>::add(*this);
}

void PushNotificationModule::stopListening()
{
    ListeningInstances<PushNotificationModule>::remove(*this);
}

void PushNotificationModule::deliver(nlohmann::json payload, Delivery* delivery)
{
    // Each instance files the delivery under an id of its own, so two listening instances hold two
    // ids for the same Delivery.
    auto deliveryId = NSUUID::UUID()->UUIDString();
    payload["deliveryId"] = deliveryId;
    m_pendingDeliveries.emplace(deliveryId, delivery);
    // Listening to other events, the script side may still have no listener for this one.
    sendEvent("remoteNotification", std::move(payload), [weakThis = WeakPtr(this), deliveryId] {
        // The weak pointer keeps this callback off a destroyed module, whose destructor has
        // already answered every pending delivery.
        if (auto self = weakThis.get())
            self->completeDelivery(deliveryId, UIBackgroundFetchResult::NoData);
    });
}

void PushNotificationModule::completeDelivery(const std::string& deliveryId, UIBackgroundFetchResult result)
{
    ASSERT_MAIN_THREAD();
    // extract removes the entry as it finds it, so an id completes once; a repeated answer, or one
    // after the no-listener callback, is logged and ignored.
    auto pending = m_pendingDeliveries.extract(deliveryId);
    if (!pending) {
        NSLog("PushNotificationModule: no remote notification is waiting under the id " + deliveryId);
        return;
    }
    pending.mapped()->complete(result);
}

static UIBackgroundFetchResult fetchResult(const nlohmann::json& value)
{
    // Only the integers 0, 1 and 2 are accepted; a string, the float 1.0 or the integer 3 all
    // throw.
    if (value.is_number_integer()) {
        switch (value.get<int64_t>()) {
        case 0:
            return UIBackgroundFetchResult::NewData;
        case 1:
            return UIBackgroundFetchResult::NoData;
        case 2:
            return UIBackgroundFetchResult::Failed;
        }
    }
    throw std::invalid_argument(
        "completeDelivery needs a fetch result of 0 (new data), 1 (no data) or 2 (failed), not "
        + value.dump());
}

nlohmann::json PushNotificationModule::callMethod(
    std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId)
{
    if (method == "launchNotification") {
        // The result is null when there are no launch options or no remote notification under the
        // key; it is both returned and, given a callback id, answered.
        auto* options = launchOptions();
        auto* payload = options
            ? options->objectForKey<NSDictionary>(UIApplicationLaunchOptionsRemoteNotificationKey)
            : nullptr;
        auto notification = payload ? NSJSONSerialization::JSONWithObject(payload) : nlohmann::json();
        if (callbackId)
            answerCallback(*callbackId, notification);
        return notification;
    }
    if (method == "completeDelivery") {
        // Arguments are checked here, before the hop to the main thread, so a bad call throws in
        // the caller's own call.
        if (args.size() < 2 || !args[0].is_string())
            throw std::invalid_argument("completeDelivery needs a delivery id and a fetch result");
        auto result = fetchResult(args[1]);
        // The delivery id is copied into the closure because args is not kept past this return.
        onMainThread([this, deliveryId = args[0].get<std::string>(), result] {
            completeDelivery(deliveryId, result);
        });
        return nullptr;
    }
    if (method == "askPermission") {
        // This system asks no question before registration: permission counts as granted. The
        // module listens before it asks, so that the outcome finds it listening.
        onMainThread([this, callbackId] {
            addOwnListener();
            // Without a shared application nothing registers, yet the callback still reports
            // granted.
            if (auto* application = UIApplication::sharedApplication())
                application->registerForRemoteNotifications();
            if (callbackId)
                answerCallback(*callbackId, { { "granted", true } });
        });
        return nullptr;
    }
    // Methods not handled here go to the base class.
    return ScriptModule::callMethod(method, args, callbackId);
}
