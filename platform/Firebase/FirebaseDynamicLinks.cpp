#include "Firebase/FirebaseDynamicLinks.h"

#include "Foundation/BundleIdentifier.h"
#include "Foundation/DispatchQueue.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

static constexpr std::string_view searchDoneMarker = "FirebaseDynamicLinksPendingSearchDone";

// The folder where the app keeps its own data between runs, as its container
// does on the device: the XDG data folder named after the bundle identifier,
// which must be valid to stand in a path.
static std::optional<fs::path> appDataFolder(const std::string& bundleIdentifier)
{
    if (!isValidBundleIdentifier(bundleIdentifier))
        return std::nullopt;
    // A relative XDG_DATA_HOME is to be ignored, as if it were not set.
    if (auto* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && fs::path(dataHome).is_absolute())
        return fs::path(dataHome) / bundleIdentifier;
    if (auto* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
        return fs::path(home) / ".local" / "share" / bundleIdentifier;
    return std::nullopt;
}

// Answers whether this is the first search since the app was installed, and
// remembers that it no longer is. A marker that cannot be written answers
// no: a search that would then run on every launch is worse than none.
static bool claimFirstSearch()
{
    auto bundleIdentifier = NSBundle::mainBundle()->bundleIdentifier();
    if (!bundleIdentifier.empty() && !isValidBundleIdentifier(bundleIdentifier)) {
        NSLog("Firebase dynamic links: the bundle identifier \"" + bundleIdentifier
            + "\" is not valid (dot-separated parts of letters, digits and '-'), so it names no data "
              "folder; skipping the search for a pending link.");
        return false;
    }
    auto folder = appDataFolder(bundleIdentifier);
    if (!folder) {
        NSLog("Firebase dynamic links: the app has no data folder (no bundle identifier, or neither "
              "XDG_DATA_HOME nor HOME is set); skipping the search for a pending link.");
        return false;
    }
    auto marker = *folder / searchDoneMarker;
    std::error_code error;
    if (fs::exists(marker, error))
        return false;
    fs::create_directories(*folder, error);
    std::ofstream file(marker, std::ios::binary);
    file << "searched\n";
    file.close();
    if (error || !file) {
        NSLog("Firebase dynamic links: could not write " + marker.string()
            + "; skipping the search for a pending link.");
        return false;
    }
    return true;
}

void FirebaseDynamicLinks::startPendingLinkSearch()
{
    if (!NSBundle::mainBundle()->boolForInfoDictionaryKey("FirebaseDynamicLinksPendingSearchEnabled", true)
        || !claimFirstSearch())
        return;
    // There is no service to ask, so the search completes finding nothing,
    // and the app is told so through the dynamic-link scheme.
    DispatchQueue::main().async([] {
        auto* application = UIApplication::sharedApplication();
        if (!application
            || !objc::answers<&UIApplicationDelegate::application_openURL_options>(
                application->delegateForCallbacks()))
            return;
        auto url = NSURL::URLWithString(customScheme() + "://google/link/?dismiss=1&is_weak_match=1");
        if (!url) {
            NSLog("Firebase dynamic links: the custom scheme \"" + customScheme()
                + "\" cannot stand in a URL.");
            return;
        }
        application->sendCallback<&UIApplicationDelegate::application_openURL_options>(
            url.get(), NSDictionary::create().ptr());
    });
}

static std::string customSchemeOf(const NSBundle& bundle)
{
    if (auto* scheme
        = dynamicDowncast<NSString>(bundle.objectForInfoDictionaryKey("FirebaseDynamicLinksCustomScheme")))
        return scheme->string();
    return bundle.bundleIdentifier();
}

std::string FirebaseDynamicLinks::customScheme()
{
    return customSchemeOf(NSBundle::mainBundle().get());
}

// Every link that opens the app is checked, and a bundle's Info.plist does
// not change while it is in use: the lowercased scheme is worked out once per
// main bundle. Never destroyed, as a link may still be checked while the
// process exits.
struct DynamicLinkScheme {
    std::mutex lock;
    RefPtr<NSBundle> bundle;
    std::string lowercased;
};
static DynamicLinkScheme& s_dynamicLinkScheme = *new DynamicLinkScheme;

bool FirebaseDynamicLinks::isDynamicLink(NSURL* url)
{
    if (!url)
        return false;
    auto bundle = NSBundle::mainBundle();
    std::scoped_lock locker(s_dynamicLinkScheme.lock);
    if (s_dynamicLinkScheme.bundle.get() != bundle.ptr()) {
        auto scheme = customSchemeOf(bundle.get());
        std::ranges::transform(
            scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        s_dynamicLinkScheme.lowercased = std::move(scheme);
        s_dynamicLinkScheme.bundle = bundle.ptr();
    }
    return !s_dynamicLinkScheme.lowercased.empty() && url->hasScheme(s_dynamicLinkScheme.lowercased);
}
