#pragma once

#include "UIKit/UIApplicationDelegate.h"

#include <optional>
#include <string>
#include <vector>

// The analytics part: records the links that reach the app, and delivers
// deferred deep links that its service reports.
class FirebaseAnalytics final : public UIApplicationDelegate {
    OBJC_CLASS(FirebaseAnalytics)
public:
    // Nil until the library is configured.
    static FirebaseAnalytics* analytics();
    static Ref<FirebaseAnalytics> create();

    const std::vector<std::string>& recordedLinks() const { return m_recordedLinks; }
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
    std::vector<std::string> m_recordedLinks;
};
