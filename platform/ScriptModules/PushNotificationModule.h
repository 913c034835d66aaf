#pragma once

#include "ScriptRuntime/ScriptModule.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UserNotifications/UNNotificationResponse.h"

#include <map>

// Hands push registration outcomes, remote notifications and notification
// responses to the script side. Each class-level operation announces its
// news within the call to the instances that listen. News that arrives
// while none listens is not kept for a later listener: it reaches nobody,
// and a remote notification is answered NoData at once. The notification
// that launched the app stays available through launchNotification().
class PushNotificationModule final : public ScriptModule {
public:
    static Ref<PushNotificationModule> create();
    // Deliveries the script side never finished are answered with NoData.
    ~PushNotificationModule() override;

    static void didRegisterForRemoteNotificationsWithDeviceToken(NSData* deviceToken);
    static void didFailToRegisterForRemoteNotificationsWithError(NSError*);
    // The handler becomes the module's: it reports the delivery's outcome
    // once the script side has finished with it, or with NoData as soon as it
    // is clear that nobody on the script side will: when no instance listens,
    // or when the script side has no listener for the event.
    static void didReceiveRemoteNotification_fetchCompletionHandler(
        NSDictionary* userInfo, UIBackgroundFetchCompletionHandler*);
    static void didReceiveNotificationResponse(UNNotificationResponse*);

    std::string_view name() const override { return "PushNotificationModule"; }
    nlohmann::json callMethod(
        std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId) override;

private:
    class Delivery;

    PushNotificationModule() = default;
    static void announce(std::string_view event, nlohmann::json body);
    void startListening() override;
    void stopListening() override;
    void deliver(nlohmann::json payload, Delivery*);
    void completeDelivery(const std::string& deliveryId, UIBackgroundFetchResult);

    std::map<std::string, RefPtr<Delivery>> m_pendingDeliveries;
};
