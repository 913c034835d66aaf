#pragma once

#include "UIKit/UIApplicationDelegate.h"
#include "objc/WeakPtr.h"

#include <string>

class FirebaseMessaging;

class FirebaseMessagingDelegate : public virtual objc::Object {
public:
    virtual void messaging_didReceiveRegistrationToken(FirebaseMessaging*, const std::string& token) = 0;
};

// The messaging part of the Firebase client library. It exists once the
// library is configured, and takes the device token and the messages that
// the system delivers, as an interceptor of the app-delegate proxy and
// through the notification centre's callbacks.
class FirebaseMessaging final : public UIApplicationDelegate {
    OBJC_CLASS(FirebaseMessaging)
public:
    // The key that marks a message of the messaging service, and the one
    // under which it may carry an app link.
    static constexpr std::string_view messageIDKey = "gcm.message_id";
    static constexpr std::string_view appLinkKey = "gcm.app_link";

    // Nil until the library is configured.
    static FirebaseMessaging* messaging();
    static Ref<FirebaseMessaging> create();

    RefPtr<FirebaseMessagingDelegate> delegate() const { return m_delegate.get(); }
    void setDelegate(FirebaseMessagingDelegate* delegate) { m_delegate = delegate; }

    NSData* APNSToken() const { return m_apnsToken.get(); }
    // A token equal to the one held changes nothing; a new one gives a new
    // registration token, which the delegate is told.
    void setAPNSToken(NSData*);
    // The messaging service's token for this app, derived from the device token; empty before one.
    const std::string& registrationToken() const { return m_registrationToken; }

    // A notification the system handed to the app: a presentation, or the
    // user's response to it. When the user opened a message of the messaging
    // service that carries an app link, the link is delivered to the app as
    // a continued web-browsing activity, on the main thread; other
    // notifications, and dismissed ones, open nothing.
    void appDidReceiveMessage(NSDictionary* userInfo, bool userOpened);

    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        UIApplication*, NSData* deviceToken) override;
    // Writes an error entry with the error's description to the log.
    void application_didFailToRegisterForRemoteNotificationsWithError(UIApplication*, NSError*) override;
    // Takes the message and answers its share of the handler at once, with NoData.
    void application_didReceiveRemoteNotification_fetchCompletionHandler(
        UIApplication*, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler*) override;

private:
    FirebaseMessaging() = default;

    WeakPtr<FirebaseMessagingDelegate> m_delegate;
    RefPtr<NSData> m_apnsToken;
    std::string m_registrationToken;
};
