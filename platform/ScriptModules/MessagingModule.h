#pragma once

#include "Firebase/FirebaseMessaging.h"
#include "ScriptRuntime/ScriptModule.h"
#include "UserNotifications/UNUserNotificationCenterDelegate.h"

// The runtime's module for the messaging service. When launching has
// finished it puts itself in front of the app delegate as the notification
// centre's delegate, forwarding to the delegate it found there, becomes the
// messaging part's delegate, and asks for push registration.
class MessagingModule final : public ScriptModule,
                              public UNUserNotificationCenterDelegate,
                              public UIApplicationDelegate,
                              public FirebaseMessagingDelegate {
    OBJC_CLASS(MessagingModule)
public:
    static Ref<MessagingModule> create();

    std::string_view name() const override { return "MessagingModule"; }
    nlohmann::json callMethod(
        std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId) override;

    void userNotificationCenter_willPresentNotification_withCompletionHandler(
        UNUserNotificationCenter*, UNNotification*, UNNotificationPresentationHandler*) override;
    void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        UNUserNotificationCenter*, UNNotificationResponse*, UNNotificationResponseHandler*) override;
    void userNotificationCenter_openSettingsForNotification(
        UNUserNotificationCenter*, UNNotification*) override;

    // As an interceptor of the app-delegate proxy.
    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        UIApplication*, NSData* deviceToken) override;
    void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, NSError*) override;
    void application_didReceiveRemoteNotification_fetchCompletionHandler(
        UIApplication*, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler*) override;

    void messaging_didReceiveRegistrationToken(
        FirebaseMessaging*, const std::string& registrationToken) override;

private:
    MessagingModule() = default;
    void didFinishLaunching() override;
    void takeOverNotificationCenter();
    bool launchedForRemoteNotification() const;
    void registerForRemoteNotifications(std::optional<uint64_t> callbackId);
    void answerRegisterRequests(const nlohmann::json& answer);

    // The centre's delegate before the take-over, and the callbacks it answered then.
    WeakPtr<UNUserNotificationCenterDelegate> m_originalDelegate;
    struct {
        bool willPresentNotification { false };
        bool didReceiveNotificationResponse { false };
        bool openSettingsForNotification { false };
    } m_originalDelegateAnswers;
    std::vector<uint64_t> m_openRegisterRequests;
    // The last message the user opened, until the script side asks for it.
    RefPtr<NSDictionary> m_openedMessage;
};
