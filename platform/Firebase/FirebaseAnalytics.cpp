#include "Firebase/FirebaseAnalytics.h"

#include "Firebase/FirebaseApp.h"
#include "Foundation/DispatchQueue.h"
#include "Foundation/NSNumber.h"
#include "UIKit/UIApplication.h"

OBJC_DEFINE_CLASS(FirebaseAnalytics, UIApplicationDelegate)

FirebaseAnalytics* FirebaseAnalytics::analytics()
{
    auto* app = FirebaseApp::defaultApp();
    return app ? app->analytics() : nullptr;
}

Ref<FirebaseAnalytics> FirebaseAnalytics::create()
{
    return adoptRef(new FirebaseAnalytics);
}

void FirebaseAnalytics::deliverDeferredDeepLink(NSURL* url, std::optional<double> timestamp)
{
    RefPtr<NSDictionary> options;
    if (timestamp)
        options = NSDictionary::create({ { "timestamp", NSNumber::create(*timestamp) } });
    DispatchQueue::main().async([url = RefPtr(url), options = std::move(options)] {
        if (auto* application = UIApplication::sharedApplication())
            application->sendCallback<&UIApplicationDelegate::application_openURL_options>(
                url.get(), options.get());
    });
}

bool FirebaseAnalytics::application_openURL_options(UIApplication*, NSURL* url, NSDictionary*)
{
    if (url)
        m_recordedLinks.push_back(url->absoluteString());
    return false;
}

bool FirebaseAnalytics::application_continueUserActivity_restorationHandler(
    UIApplication*, NSUserActivity* userActivity, UIUserActivityRestorationHandler*)
{
    if (userActivity && userActivity->webpageURL())
        m_recordedLinks.push_back(userActivity->webpageURL()->absoluteString());
    return false;
}
