#pragma once

#include "UIKit/UIApplicationDelegate.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The analytics part: records the links that reach the app, and delivers
// deferred deep links that its service reports. Of the links, only the most
// recent ones are kept, so that a long run holds no more than a few.
class FirebaseAnalytics final : public UIApplicationDelegate {
    OBJC_CLASS(FirebaseAnalytics)
public:
    // Nil until the library is configured.
    static FirebaseAnalytics* analytics();
    static Ref<FirebaseAnalytics> create();

    static constexpr size_t recordedLinkLimit = 64;

    // The most recent links, oldest first; at most recordedLinkLimit.
    std::vector<std::string> recordedLinks() const;
    // The service reported a deferred deep link: the app opens it from the
    // main queue, with its time stamp as the only option, or nil options
    // when it gave none.
    void deliverDeferredDeepLink(NSURL*, std::optional<double> timestamp);

    // Interceptor: records the link and answers NO.
    bool application_openURL_options(UIApplication*, NSURL*, NSDictionary* options) override;
    bool application_continueUserActivity_restorationHandler(
        UIApplication*, NSUserActivity*, UIUserActivityRestorationHandler*) override;

private:
    FirebaseAnalytics() = default;
    void recordLink(const std::string&);

    // A ring: once full, each new link overwrites the oldest in place, which
    // reuses that string's storage.
    std::vector<std::string> m_recordedLinks;
    size_t m_oldestLink { 0 };
};
