#include "ScriptModules/PushNotificationModule.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUUID.h"
#include "Foundation/ThreadAssertions.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"
#include "UIKit/UIApplication.h"

#include <stdexcept>

SCRIPT_MODULE(PushNotificationModule)

// The class-level operations announce their news under these names. All but
// the remote notification carry the script event's body as their user info.
static constexpr std::string_view registeredNotification = "PushNotificationModuleRegisteredNotification";
static constexpr std::string_view registrationFailedNotification
    = "PushNotificationModuleRegistrationFailedNotification";
static constexpr std::string_view responseNotification = "PushNotificationModuleResponseNotification";
static constexpr std::string_view remoteNotificationNotification
    = "PushNotificationModuleRemoteNotificationNotification";

// A remote notification on its way to the listening instances. The handler
// must be answered exactly once, so the poster learns whether anyone took it.
class RemoteNotificationDelivery final : public objc::Object {
public:
    RemoteNotificationDelivery(NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* handler)
        : userInfo(userInfo)
        , handler(handler)
    {
    }

    RefPtr<NSDictionary> userInfo;
    RefPtr<UIBackgroundFetchCompletionHandler> handler;
    bool taken { false };
};

static void announce(std::string_view notificationName, const nlohmann::json& body)
{
    auto userInfo = dynamicDowncast<NSDictionary>(NSJSONSerialization::objectWithJSON(body));
    NSNotificationCenter::defaultCenter().postNotificationName(notificationName, nullptr, userInfo.get());
}

static nlohmann::json describeResponse(UNNotificationResponse* response)
{
    auto* notification = response->notification();
    const auto& content = notification->content();
    auto userInfo = NSJSONSerialization::JSONWithObject(content.userInfo.get());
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
    if (auto* textInput = dynamic_cast<UNTextInputNotificationResponse*>(response))
        description["userText"] = textInput->userText();
    return description;
}

RefPtr<PushNotificationModule> PushNotificationModule::create()
{
    return adoptRef(new PushNotificationModule);
}

PushNotificationModule::~PushNotificationModule()
{
    stopListening();
    for (const auto& [deliveryId, handler] : m_pendingDeliveries)
        handler->call(UIBackgroundFetchResult::NoData);
}

void PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(NSData* deviceToken)
{
    announce(registeredNotification,
        { { "token", deviceToken ? deviceToken->hexadecimalString() : std::string() } });
}

void PushNotificationModule::didFailToRegisterForRemoteNotificationsWithError(NSError* error)
{
    announce(registrationFailedNotification,
        {
            { "message", error->localizedDescription() },
            { "code", error->code() },
            { "details", NSJSONSerialization::JSONWithObject(error->userInfo()) },
        });
}

void PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(
    NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* completionHandler)
{
    auto delivery = adoptRef(new RemoteNotificationDelivery(userInfo, completionHandler));
    NSNotificationCenter::defaultCenter().postNotificationName(
        remoteNotificationNotification, delivery.ptr());
    // Nobody will ever report this delivery as finished; the system still needs its answer.
    if (!delivery->taken)
        completionHandler->call(UIBackgroundFetchResult::NoData);
}

void PushNotificationModule::didReceiveNotificationResponse(UNNotificationResponse* response)
{
    announce(responseNotification, describeResponse(response));
}

void PushNotificationModule::startListening()
{
    sendAnnouncements(registeredNotification, "register");
    sendAnnouncements(registrationFailedNotification, "registrationError");
    sendAnnouncements(responseNotification, "notificationResponse");
    takeRemoteNotifications();
}

void PushNotificationModule::stopListening()
{
    for (const auto& observation : std::exchange(m_observations, {}))
        NSNotificationCenter::defaultCenter().removeObserver(observation.get());
}

void PushNotificationModule::sendAnnouncements(std::string_view notificationName, std::string_view event)
{
    m_observations.push_back(NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(notificationName), [weakThis = WeakPtr(this), event](const NSNotification& notification) {
            if (auto self = weakThis.get())
                self->sendEvent(event, NSJSONSerialization::JSONWithObject(notification.userInfo));
        }));
}

void PushNotificationModule::takeRemoteNotifications()
{
    m_observations.push_back(
        NSNotificationCenter::defaultCenter().addObserverForName(std::string(remoteNotificationNotification),
            [weakThis = WeakPtr(this)](const NSNotification& notification) {
                auto self = weakThis.get();
                auto* delivery = dynamic_cast<RemoteNotificationDelivery*>(notification.object);
                if (!self || !delivery)
                    return;
                auto deliveryId = NSUUID::UUID()->UUIDString();
                auto body = NSJSONSerialization::JSONWithObject(delivery->userInfo.get());
                if (!body.is_object())
                    body = nlohmann::json::object();
                body["deliveryId"] = deliveryId;
                self->m_pendingDeliveries.emplace(deliveryId, delivery->handler);
                delivery->taken = true;
                // Listening to other events, the script side may still have no listener for this one.
                self->sendEvent("remoteNotification", std::move(body), [weakThis, deliveryId] {
                    if (auto self = weakThis.get())
                        self->completeDelivery(deliveryId, UIBackgroundFetchResult::NoData);
                });
            }));
}

void PushNotificationModule::completeDelivery(const std::string& deliveryId, UIBackgroundFetchResult result)
{
    ASSERT_MAIN_THREAD();
    auto pending = m_pendingDeliveries.extract(deliveryId);
    if (!pending) {
        NSLog("PushNotificationModule: no remote notification is waiting under the id " + deliveryId);
        return;
    }
    pending.mapped()->call(result);
}

static UIBackgroundFetchResult fetchResult(const nlohmann::json& value)
{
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
        if (args.size() < 2 || !args[0].is_string())
            throw std::invalid_argument("completeDelivery needs a delivery id and a fetch result");
        auto result = fetchResult(args[1]);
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
            if (auto* application = UIApplication::sharedApplication())
                application->registerForRemoteNotifications();
            if (callbackId)
                answerCallback(*callbackId, { { "granted", true } });
        });
        return nullptr;
    }
    return ScriptModule::callMethod(method, args, callbackId);
}
