#pragma once

#include "UserNotifications/UNUserNotificationCenterDelegate.h"
#include "objc/WeakPtr.h"

#include <functional>

// The app's notification centre. It refers to its delegate without owning
// it, and asks it how to present a notification in the foreground and what
// to do with the user's response.
class UNUserNotificationCenter final : public objc::Object {
public:
    static UNUserNotificationCenter& currentNotificationCenter();

    RefPtr<UNUserNotificationCenterDelegate> delegate() const { return m_delegate.get(); }
    void setDelegate(UNUserNotificationCenterDelegate* delegate) { m_delegate = delegate; }

    // A library's hook around the delegate's two callbacks: it is shown the
    // notification's user info, and whether the user opened the notification
    // (a response with the default action, not a dismissal or another
    // action), before a callback the delegate answers runs.
    using CallbackObserver = std::function<void(NSDictionary* userInfo, bool userOpened)>;
    void setDelegateCallbackObserver(CallbackObserver observer) { m_callbackObserver = std::move(observer); }

    // The system's side: a notification to present while the app is in the
    // foreground, and the user's response. Without a delegate that answers,
    // the presentation gets no options and the response is completed.
    void presentNotification(UNNotification*, UNNotificationPresentationHandler*);
    void receiveResponse(UNNotificationResponse*, UNNotificationResponseHandler*);

private:
    UNUserNotificationCenter() = default;

    WeakPtr<UNUserNotificationCenterDelegate> m_delegate;
    CallbackObserver m_callbackObserver;
};
