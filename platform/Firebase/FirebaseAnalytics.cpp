/*
 * Keeps a bounded ring of the links that reach the app as an interceptor, and replays deferred
 * deep links through the application's open-URL callback. recordLink fills the vector up to
 * recordedLinkLimit and then overwrites the slot at m_oldestLink. recordedLinks rotates the ring
 * back into oldest-first order.
 */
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
    // The block retains the URL and options; if no shared application exists when it runs, the
    // link is dropped.
    DispatchQueue::main().async([url = RefPtr(url), options = std::move(options)] {
        if (auto* application = UIApplication::sharedApplication())
            application->sendCallback<&UIApplicationDelegate::application_openURL_options>(
                url.get(), options.get());
    });
}

std::vector<std::string> FirebaseAnalytics::recordedLinks() const
{
    std::vector<std::string> links;
    links.reserve(m_recordedLinks.size());
    // Before the ring is full m_oldestLink stays 0, so this insert copies everything and the next
    // copies nothing; with a limit of 64 and 66 links recorded, m_oldestLink is 2, so slots 2 to
    // 63 come first, followed by slots 0 and 1.
    links.insert(links.end(), m_recordedLinks.begin() + m_oldestLink, m_recordedLinks.end());
    links.insert(links.end(), m_recordedLinks.begin(), m_recordedLinks.begin() + m_oldestLink);
    return links;
}

void FirebaseAnalytics::recordLink(const std::string& link)
{
    if (m_recordedLinks.size() < recordedLinkLimit) {
        m_recordedLinks.push_back(link);
        return;
    }
    m_recordedLinks[m_oldestLink] = link;
    m_oldestLink = (m_oldestLink + 1) % recordedLinkLimit;
}

bool FirebaseAnalytics::application_openURL_options(UIApplication*, NSURL* url, NSDictionary*)
{
    if (url)
        recordLink(url->absoluteString());
    return false;
}

bool FirebaseAnalytics::application_continueUserActivity_restorationHandler(
    UIApplication*, NSUserActivity* userActivity, UIUserActivityRestorationHandler*)
{
    if (userActivity && userActivity->webpageURL())
        recordLink(userActivity->webpageURL()->absoluteString());
    return false;
}
