/*
 * Keeps the messaging part's tokens and turns opened notification messages into app-link
 * deliveries. The device token arrives through the app-delegate callback and goes to setAPNSToken,
 * which derives the registration token and tells the delegate. Notifications go through
 * appDidReceiveMessage, which hands a carried link to the app as a web-browsing user activity on
 * the main thread.
 */
#include "Firebase/FirebaseMessaging.h"

#include "Firebase/FirebaseApp.h"
#include "Foundation/DispatchQueue.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/ThreadAssertions.h"
#include "UIKit/UIApplication.h"

OBJC_DEFINE_CLASS(FirebaseMessaging, UIApplicationDelegate)

FirebaseMessaging* FirebaseMessaging::messaging()
{
    // Goes through the default app, so this stays null until FirebaseApp::configure has run.
    auto* app = FirebaseApp::defaultApp();
    return app ? app->messaging() : nullptr;
}

Ref<FirebaseMessaging> FirebaseMessaging::create()
{
    return adoptRef(new FirebaseMessaging);
}

// The service would issue the registration token; with no service to ask,
// a stable digest of the device token (64-bit FNV-1a) stands in for it.
static std::string registrationTokenFor(const NSData& deviceToken)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (auto byte : deviceToken.bytes()) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char digits[] = "0123456789abcdef";
    // The hash is written from the last place backwards, four bits per digit, so the token always
    // has 16 lowercase hex characters with leading zeros kept.
    std::string token(16, '0');
    for (auto it = token.rbegin(); it != token.rend(); ++it, hash >>= 4)
        *it = digits[hash & 0xF];
    return token;
}

void FirebaseMessaging::setAPNSToken(NSData* deviceToken)
{
    ASSERT_MAIN_THREAD();
    // Tokens with the same bytes count as equal even as different objects, so a repeated
    // registration neither changes the token nor tells the delegate again.
    if (!deviceToken || (m_apnsToken && m_apnsToken->bytes() == deviceToken->bytes()))
        return;
    m_apnsToken = deviceToken;
    m_registrationToken = registrationTokenFor(*deviceToken);
    // When the weakly held delegate is gone, the new token is still stored but nobody is told.
    if (auto delegate = m_delegate.get())
        delegate->messaging_didReceiveRegistrationToken(this, m_registrationToken);
}

static void deliverAppLink(RefPtr<NSURL> link)
{
    auto* application = UIApplication::sharedApplication();
    if (!application)
        return;
    auto activity = NSUserActivity::create(std::string(NSUserActivityTypeBrowsingWeb), std::move(link));
    // The restoration handler ignores whatever objects the app hands back.
    auto restorationHandler = UIUserActivityRestorationHandler::create([](NSArray*) {});
    application->sendCallback<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>(
        activity.ptr(), restorationHandler.ptr());
}

void FirebaseMessaging::appDidReceiveMessage(NSDictionary* userInfo, bool userOpened)
{
    // Only user-opened messages that carry the service's message ID go further; the background
    // fetch callback passes false, so it never opens a link.
    if (!userOpened || !userInfo || !userInfo->objectForKey(messageIDKey))
        return;
    auto* linkText = userInfo->objectForKey<NSString>(appLinkKey);
    if (!linkText)
        return;
    auto link = NSURL::URLWithString(linkText->string());
    if (!link) {
        NSLog("Firebase messaging warning: ignoring a message's app link that is not a valid URL.");
        return;
    }
    // On the main thread the link is delivered at once, inside this call; from another thread it
    // is posted to the main queue and arrives later.
    if (isMainThread())
        return deliverAppLink(std::move(link));
    DispatchQueue::main().async([link = std::move(link)] { deliverAppLink(link); });
}

void FirebaseMessaging::application_didRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication*, NSData* deviceToken)
{
    setAPNSToken(deviceToken);
}

void FirebaseMessaging::application_didFailToRegisterForRemoteNotificationsWithError(
    UIApplication*, NSError* error)
{
    NSLog("Firebase messaging error: registering for remote notifications failed: "
        + (error ? error->localizedDescription() : std::string("no reason was given")));
}

void FirebaseMessaging::application_didReceiveRemoteNotification_fetchCompletionHandler(
    UIApplication*, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* completionHandler)
{
    appDidReceiveMessage(userInfo, false);
    if (completionHandler)
        completionHandler->call(UIBackgroundFetchResult::NoData);
}
