#pragma once

#include "ScriptRuntime/ScriptModule.h"
#include "UIKit/UIApplicationDelegate.h"

// Hands links of the dynamic-links service to the script side as
// "dynamicLink" events ({url}). It sees links as an interceptor of the
// app-delegate proxy, from the end of launching on, and answers NO.
class DynamicLinksModule final : public ScriptModule, public UIApplicationDelegate {
    OBJC_CLASS(DynamicLinksModule)
public:
    static Ref<DynamicLinksModule> create();

    std::string_view name() const override { return "DynamicLinksModule"; }

    bool application_openURL_options(UIApplication*, NSURL*, NSDictionary* options) override;
    bool application_continueUserActivity_restorationHandler(
        UIApplication*, NSUserActivity*, UIUserActivityRestorationHandler*) override;

private:
    DynamicLinksModule() = default;
    void didFinishLaunching() override;
    void sendIfDynamicLink(NSURL*);
};
