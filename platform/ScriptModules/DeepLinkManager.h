#pragma once

#include "ScriptRuntime/ScriptModule.h"
#include "UIKit/UIApplicationDelegate.h"

// Hands opened URLs and continued user activities to the script side as
// "url" events ({url}), and answers the script side's launchURL() with
// the URL that launched the app, from the bridge's launch options. A link
// that arrives while no instance listens reaches nobody and is not kept.
class DeepLinkManager final : public ScriptModule {
public:
    static Ref<DeepLinkManager> create();
    ~DeepLinkManager() override;

    // Announces the URL's absolute string to every listening instance. Answers YES.
    static bool application_openURL_options(UIApplication*, NSURL*, NSDictionary* options);
    // Announces a web-browsing activity's page URL; other activities announce
    // nothing. Never calls the restoration handler. Answers YES.
    static bool application_continueUserActivity_restorationHandler(
        UIApplication*, NSUserActivity*, UIUserActivityRestorationHandler*);

    std::string_view name() const override { return "DeepLinkManager"; }
    nlohmann::json callMethod(
        std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId) override;

private:
    DeepLinkManager() = default;
    void startListening() override;
    void stopListening() override;
    static void announceLink(NSURL*);
};
