/*
 * Declares a notification's content and the delivered notification that wraps it. The notification
 * takes its identifier, date and content by move and exposes them read-only.
 */
#pragma once

#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"

#include <string>

// What a notification shows and carries.
struct UNNotificationContent {
    std::string title;
    std::string subtitle;
    std::string body;
    // Nil when the content sets no badge.
    RefPtr<NSNumber> badge;
    std::string sound;
    std::string categoryIdentifier;
    std::string threadIdentifier;
    // Starts as a fresh empty dictionary, so default content carries an empty user info rather
    // than nil.
    RefPtr<NSDictionary> userInfo { NSDictionary::create() };
};

// A notification the system delivered: its request's identifier, when it
// was delivered, and its content.
class UNNotification final : public objc::Object {
public:
    static Ref<UNNotification> create(
        std::string identifier, RefPtr<NSDate> date, UNNotificationContent content)
    {
        return adoptRef(new UNNotification(std::move(identifier), std::move(date), std::move(content)));
    }

    const std::string& identifier() const { return m_identifier; }
    // Nil if the notification was created without a date.
    NSDate* date() const { return m_date.get(); }
    const UNNotificationContent& content() const { return m_content; }

private:
    UNNotification(std::string identifier, RefPtr<NSDate> date, UNNotificationContent content)
        : m_identifier(std::move(identifier))
        , m_date(std::move(date))
        , m_content(std::move(content))
    {
    }
    std::string m_identifier;
    RefPtr<NSDate> m_date;
    UNNotificationContent m_content;
};
