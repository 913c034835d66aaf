#pragma once

#include "Foundation/NSDictionary.h"
#include "ScriptRuntime/ScriptBridgeDelegate.h"
#include "ScriptRuntime/ScriptModule.h"

#include <memory>
#include <vector>

class ScriptThread;

// The script runtime's core: it loads the script bundle on a script thread
// of its own, runs root components on it, and carries its modules' events
// to the script side and the script side's calls to its modules.
// It is made and destroyed on the main thread; the script thread never holds
// it, so the last reference cannot drop there.
class ScriptBridge final : public objc::Object {
public:
    // Asks the delegate for the script's location before it returns, then
    // starts loading on the script thread without waiting for it. When the
    // application terminates, the script thread stops.
    static Ref<ScriptBridge> create(ScriptBridgeDelegate*, NSDictionary* launchOptions);
    ~ScriptBridge() override;

    RefPtr<ScriptBridgeDelegate> delegate() const { return m_delegate.get(); }
    NSDictionary* launchOptions() const { return m_launchOptions.get(); }
    RefPtr<NSURL> bundleURL() const;

    // Runs the component once the script has loaded.
    void runApplication(std::string component, int rootViewId, NSDictionary* initialProperties);

    // The bridge's instance of a module class, for tests that drive it directly.
    template <typename Module> Module* moduleForTesting() const;

private:
    ScriptBridge(ScriptBridgeDelegate*, NSDictionary* launchOptions);
    class Host;

    void stopScriptThread();

    WeakPtr<ScriptBridgeDelegate> m_delegate;
    RefPtr<NSDictionary> m_launchOptions;
    RefPtr<NSURL> m_bundleURL;
    std::vector<RefPtr<ScriptModule>> m_modules;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<ScriptThread> m_scriptThread;
    RefPtr<objc::Object> m_terminationObservation;
};

template <typename Module> Module* ScriptBridge::moduleForTesting() const
{
    for (const auto& module : m_modules) {
        if (auto* found = dynamic_cast<Module*>(module.get()))
            return found;
    }
    return nullptr;
}
