/*
 * Plays the system's side of remote-notification registration. The installed registrar writes a
 * registration-requested line each time it is called. It reads the app's entitlements for an
 * "aps-environment" string right away and queues the answer on the main queue, so the answer runs
 * after the caller returns. With no such string the delegate receives an error. Otherwise the app
 * is marked registered and given a 32-byte token computed from its bundle identifier.
 */
#include "System/RemoteNotificationRegistrar.h"

#include "Foundation/DispatchQueue.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "System/SystemOutput.h"
#include "UIKit/UIApplication.h"

#include <fstream>
#include <functional>
#include <sstream>

static std::string pushEnvironment()
{
    auto bundle = NSBundle::mainBundle();
    auto* executable = dynamic_cast<NSString*>(bundle->objectForInfoDictionaryKey("CFBundleExecutable"));
    // When Info.plist has no string CFBundleExecutable, the fixed fallback name is used to find
    // the entitlements file.
    auto name = executable ? executable->string() : std::string("Tolmaren");
    // Only a file directly inside the app folder: the name comes from Info.plist.
    auto url = bundle->URLForResource_withExtension(name, "entitlements");
    // An empty result here means the registrar answers with the failure callback.
    if (!url) {
        NSLog("System: the entitlements \"" + name
            + ".entitlements\" are not a file in the app folder; the app has none.");
        return {};
    }
    std::ifstream file(url->path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    RefPtr<NSError> error;
    auto list = NSPropertyListSerialization::propertyListWithData(bytes.str(), &error);
    auto entitlements = dynamicDowncast<NSDictionary>(list);
    // Reading through rdbuf leaves the file's state as it was after opening. So only a file that
    // opened but did not parse into a dictionary is logged, and a file that could not be opened is
    // silent.
    if (file && !entitlements)
        NSLog("The app's entitlements are not a readable property list dictionary ("
            + (error ? error->localizedDescription() : "their root is not a dictionary")
            + "); the app runs without entitlements.");
    // A missing or non-string "aps-environment" also gives an empty string.
    auto* environment = entitlements ? entitlements->objectForKey<NSString>("aps-environment") : nullptr;
    return environment ? environment->string() : std::string();
}

// The token the system issues to this app: 32 bytes that stay the same for
// the same app, as a device's token does between launches.
static Ref<NSData> deviceTokenFor(const std::string& bundleIdentifier)
{
    std::vector<uint8_t> bytes;
    // The token depends only on the identifier and the library's std::hash, so repeated requests
    // in the same build give the same bytes.
    size_t seed = std::hash<std::string> {}(bundleIdentifier);
    for (int i = 0; i < 32; ++i) {
        // Each of the 32 steps advances the seed with a multiply-and-add that wraps in size_t,
        // then keeps bits 56 to 63 as one byte.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        bytes.push_back(static_cast<uint8_t>(seed >> 56));
    }
    return NSData::create(std::move(bytes));
}

void installRemoteNotificationRegistrar(UIApplication& application)
{
    application.setRemoteNotificationRegistrar([] {
        writeSystemLine("registration-requested");
        // pushEnvironment runs here, in the capture, so the entitlements are read when the request
        // is made. Only the callback is deferred.
        DispatchQueue::main().async([environment = pushEnvironment()] {
            auto* application = UIApplication::sharedApplication();
            if (environment.empty()) {
                auto error = NSError::create("NSCocoaErrorDomain", 3000,
                    NSDictionary::create({ { std::string(NSError::localizedDescriptionKey),
                        NSString::create(
                            "no valid \"aps-environment\" entitlement string found for application") } }));
                application->sendCallback<
                    &UIApplicationDelegate::application_didFailToRegisterForRemoteNotificationsWithError>(
                    error.ptr());
                return;
            }
            // The flag is set before the callback, so the delegate already sees
            // isRegisteredForRemoteNotifications as true inside it.
            application->setRegisteredForRemoteNotifications(true);
            auto token = deviceTokenFor(NSBundle::mainBundle()->bundleIdentifier());
            application->sendCallback<
                &UIApplicationDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken>(
                token.ptr());
        });
    });
}
