#pragma once

#include "Firebase/FirebaseAnalytics.h"
#include "Firebase/FirebaseMessaging.h"
#include "Foundation/NSDictionary.h"

#include <string>

// The Firebase client library's default app, made once per process from the
// service configuration in the app's resources. It owns the service parts.
class FirebaseApp final : public objc::Object {
public:
    // Reads the configuration and starts the service parts. Raises when the
    // file is missing or not a readable dictionary, when its application
    // identifier is not valid, or when called a second time.
    static void configure();
    // Nil until configured.
    static FirebaseApp* defaultApp();

    const std::string& applicationIdentifier() const { return m_applicationIdentifier; }
    NSDictionary* options() const { return m_options.get(); }
    FirebaseMessaging* messaging() const { return m_messaging.get(); }
    FirebaseAnalytics* analytics() const { return m_analytics.get(); }

private:
    FirebaseApp(std::string applicationIdentifier, RefPtr<NSDictionary> options);

    std::string m_applicationIdentifier;
    RefPtr<NSDictionary> m_options;
    RefPtr<FirebaseMessaging> m_messaging;
    RefPtr<FirebaseAnalytics> m_analytics;
};
