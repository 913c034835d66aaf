/*
 * Declares the notification centre's delegate protocol: presentation option bits, the completion
 * block types, and three optional methods with empty default bodies. It also holds their selector
 * strings and collectAnsweredSelectors, which registerClass uses to list the selectors a class
 * overrides. UNUserNotificationCenter sends the first two methods only after checking that the
 * delegate answers them.
 */
#pragma once

#include "UserNotifications/UNNotificationResponse.h"
#include "objc/Block.h"
#include "objc/Class.h"

#include <cstdint>

class UNUserNotificationCenter;

using UNNotificationPresentationOptions = uint32_t;
// The options are bits to be OR-ed together. For example, Badge | Alert is 5, and None is 0, with
// no bits set.
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionNone = 0;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionBadge = 1 << 0;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionSound = 1 << 1;
inline constexpr UNNotificationPresentationOptions UNNotificationPresentationOptionAlert = 1 << 2;

using UNNotificationPresentationHandler = objc::Block<void(UNNotificationPresentationOptions)>;
using UNNotificationResponseHandler = objc::Block<void()>;

// What the notification centre asks its delegate. Every method is optional;
// a class answers exactly the methods it declares.
class UNUserNotificationCenterDelegate : public virtual objc::Object {
public:
    virtual void userNotificationCenter_willPresentNotification_withCompletionHandler(
        UNUserNotificationCenter*, UNNotification*, UNNotificationPresentationHandler*)
    {
    }
    virtual void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        UNUserNotificationCenter*, UNNotificationResponse*, UNNotificationResponseHandler*)
    {
    }
    virtual void userNotificationCenter_openSettingsForNotification(
        UNUserNotificationCenter*, UNNotification*)
    {
    }

    template <typename T> static void collectAnsweredSelectors(std::vector<std::string_view>&);
};

// These must be declared before collectAnsweredSelectors, whose OBJC_OPTIONAL_METHOD reads
// objc::selector for each method.
OBJC_SELECTOR(UNUserNotificationCenterDelegate,
    userNotificationCenter_willPresentNotification_withCompletionHandler,
    "userNotificationCenter:willPresentNotification:withCompletionHandler:");
OBJC_SELECTOR(UNUserNotificationCenterDelegate,
    userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler,
    "userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:");
OBJC_SELECTOR(UNUserNotificationCenterDelegate, userNotificationCenter_openSettingsForNotification,
    "userNotificationCenter:openSettingsForNotification:");

// Adds a selector only for methods T redeclares. A delegate that overrides just the response
// method yields the single selector
// "userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:".
template <typename T>
void UNUserNotificationCenterDelegate::collectAnsweredSelectors(std::vector<std::string_view>& selectors)
{
    using P = UNUserNotificationCenterDelegate;
    OBJC_OPTIONAL_METHOD(P, userNotificationCenter_willPresentNotification_withCompletionHandler);
    OBJC_OPTIONAL_METHOD(P, userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler);
    OBJC_OPTIONAL_METHOD(P, userNotificationCenter_openSettingsForNotification);
}
