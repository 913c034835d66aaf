/*
 * Implements the single notification centre and its two entry points, which must run on the main
 * thread. Each one takes the weakly held delegate, completes the handler itself if the delegate
 * does not answer the callback, and otherwise tells the observer if one is set. It then passes the
 * handler on to the delegate, which is left to call it.
 */
#include "UserNotifications/UNUserNotificationCenter.h"

#include "Foundation/ThreadAssertions.h"

UNUserNotificationCenter& UNUserNotificationCenter::currentNotificationCenter()
{
    static auto& center = *new UNUserNotificationCenter;
    return center;
}

void UNUserNotificationCenter::presentNotification(
    UNNotification* notification, UNNotificationPresentationHandler* handler)
{
    ASSERT_MAIN_THREAD();
    // Turns the weak pointer into a counted reference, so the delegate cannot be freed during the
    // call below.
    auto delegate = m_delegate.get();
    if (!objc::answers<&UNUserNotificationCenterDelegate::
                           userNotificationCenter_willPresentNotification_withCompletionHandler>(
            delegate.get())) {
        handler->call(UNNotificationPresentationOptionNone);
        return;
    }
    // For a presentation the observer always hears userOpened as false.
    if (m_callbackObserver)
        m_callbackObserver(notification->content().userInfo.get(), false);
    delegate->userNotificationCenter_willPresentNotification_withCompletionHandler(
        this, notification, handler);
}

void UNUserNotificationCenter::receiveResponse(
    UNNotificationResponse* response, UNNotificationResponseHandler* handler)
{
    ASSERT_MAIN_THREAD();
    auto delegate = m_delegate.get();
    if (!objc::answers<&UNUserNotificationCenterDelegate::
                           userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler>(
            delegate.get())) {
        handler->call();
        return;
    }
    // userOpened is true only when the action is UNNotificationDefaultActionIdentifier; a
    // dismissal or a custom action gives false.
    if (m_callbackObserver)
        m_callbackObserver(response->notification()->content().userInfo.get(),
            response->actionIdentifier() == UNNotificationDefaultActionIdentifier);
    delegate->userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        this, response, handler);
}
