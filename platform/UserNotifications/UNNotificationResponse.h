/*
 * Declares the user's response to a notification and its text-input subclass, both made through
 * create with the notification and action identifier moved in. The two constants name the default
 * and dismiss actions. UNUserNotificationCenter compares a response's action with the default one
 * to tell whether the user opened the notification.
 */
#pragma once

#include "UserNotifications/UNNotification.h"

// Each constant's value is its own name; comparison is by content, so any std::string holding the
// same text matches.
inline constexpr std::string_view UNNotificationDefaultActionIdentifier
    = "UNNotificationDefaultActionIdentifier";
inline constexpr std::string_view UNNotificationDismissActionIdentifier
    = "UNNotificationDismissActionIdentifier";

// The user's answer to a notification: opening it (the default action),
// dismissing it, or one of its own actions.
class UNNotificationResponse : public objc::Object {
public:
    static Ref<UNNotificationResponse> create(
        RefPtr<UNNotification> notification, std::string actionIdentifier)
    {
        return adoptRef(new UNNotificationResponse(std::move(notification), std::move(actionIdentifier)));
    }

    UNNotification* notification() const { return m_notification.get(); }
    const std::string& actionIdentifier() const { return m_actionIdentifier; }

protected:
    // Protected so that UNTextInputNotificationResponse can construct its base part.
    UNNotificationResponse(RefPtr<UNNotification> notification, std::string actionIdentifier)
        : m_notification(std::move(notification))
        , m_actionIdentifier(std::move(actionIdentifier))
    {
    }

private:
    RefPtr<UNNotification> m_notification;
    std::string m_actionIdentifier;
};

// A response to an action that asked the user to type a text.
class UNTextInputNotificationResponse final : public UNNotificationResponse {
public:
    static Ref<UNTextInputNotificationResponse> create(
        RefPtr<UNNotification> notification, std::string actionIdentifier, std::string userText)
    {
        return adoptRef(new UNTextInputNotificationResponse(
            std::move(notification), std::move(actionIdentifier), std::move(userText)));
    }

    const std::string& userText() const { return m_userText; }

private:
    UNTextInputNotificationResponse(
        RefPtr<UNNotification> notification, std::string actionIdentifier, std::string userText)
        : UNNotificationResponse(std::move(notification), std::move(actionIdentifier))
        , m_userText(std::move(userText))
    {
    }
    // The text the user typed, which may be empty.
    std::string m_userText;
};
