#pragma once

#include "Foundation/NSURL.h"

#include <string>

// The activity type of a web page the user was browsing; a universal link
// arrives as one, its link in webpageURL.
inline constexpr std::string_view NSUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

// Something the user was doing that the app is asked to continue.
class NSUserActivity final : public objc::Object {
public:
    static Ref<NSUserActivity> create(std::string activityType, RefPtr<NSURL> webpageURL = nullptr)
    {
        return adoptRef(new NSUserActivity(std::move(activityType), std::move(webpageURL)));
    }

    const std::string& activityType() const { return m_activityType; }
    NSURL* webpageURL() const { return m_webpageURL.get(); }

private:
    NSUserActivity(std::string activityType, RefPtr<NSURL> webpageURL)
        : m_activityType(std::move(activityType))
        , m_webpageURL(std::move(webpageURL))
    {
    }
    std::string m_activityType;
    RefPtr<NSURL> m_webpageURL;
};
