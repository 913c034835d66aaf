#pragma once

#include "Foundation/NSDictionary.h"
#include "UIKit/UIView.h"

#include <string>

class ScriptBridge;

// The view that shows a root component of the script side. It owns the
// bridge that runs the component and its own copy of the properties.
class RootView final : public UIView {
    OBJC_CLASS(RootView)
public:
    static Ref<RootView> create(ScriptBridge*, std::string componentName, NSDictionary* initialProperties);

    ScriptBridge* bridge() const { return m_bridge.get(); }
    const std::string& componentName() const { return m_componentName; }
    NSDictionary* appProperties() const { return m_appProperties.get(); }
    // Runs the component again with new properties.
    void setAppProperties(NSDictionary*);

private:
    RootView(ScriptBridge*, std::string componentName, NSDictionary* initialProperties);
    void runApplication();

    RefPtr<ScriptBridge> m_bridge;
    std::string m_componentName;
    RefPtr<NSDictionary> m_appProperties;
    int m_rootViewId;
};
