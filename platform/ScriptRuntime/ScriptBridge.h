#pragma once

#include "Foundation/DispatchQueue.h"
#include "Foundation/NSDictionary.h"
#include "ScriptRuntime/ScriptBridgeDelegate.h"
#include "ScriptRuntime/ScriptModule.h"

#include <memory>
#include <vector>

class ScriptEngine;

// The script runtime's core: it loads the script bundle on a script thread
// of its own, runs root components on it, and carries its modules' events
// to the script side and the script side's calls to its modules.
class ScriptBridge final : public objc::Object {
public:
    // Asks the delegate for the script's location before it returns, then
    // starts loading on the script thread without waiting for it. When the
    // application terminates, the script thread stops.
    static RefPtr<ScriptBridge> create(ScriptBridgeDelegate*, NSDictionary* launchOptions);
    ~ScriptBridge() override;

    RefPtr<ScriptBridgeDelegate> delegate() const { return m_delegate.get(); }
    NSDictionary* launchOptions() const { return m_launchOptions.get(); }
    RefPtr<NSURL> bundleURL() const;

    // Runs the component once the script has loaded, and again after each reload.
    void runApplication(std::string component, int rootViewId, NSDictionary* initialProperties);
    // Asks the delegate for the script's location again and loads the script anew.
    void reload();

    template <typename Module> Module* module() const;
    const std::vector<RefPtr<ScriptModule>>& modules() const { return m_modules; }

    // Called by modules: queues work for the script side. When no script-side
    // listener takes the event, `whenUnheard` runs on the main thread.
    void enqueueEvent(
        std::string module, std::string event, nlohmann::json body, std::function<void()> whenUnheard = {});
    void enqueueCallback(uint64_t callbackId, nlohmann::json value);

private:
    ScriptBridge(ScriptBridgeDelegate*, NSDictionary* launchOptions);
    class Host;

    void loadScript();
    void stopScriptThread();
    void runOnScriptThread(std::string component, const nlohmann::json& parameters);

    WeakPtr<ScriptBridgeDelegate> m_delegate;
    RefPtr<NSDictionary> m_launchOptions;
    RefPtr<NSURL> m_bundleURL;
    std::vector<RefPtr<ScriptModule>> m_modules;
    std::vector<std::pair<std::string, nlohmann::json>> m_applications;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<ScriptEngine> m_engine;
    std::unique_ptr<DispatchQueue> m_scriptQueue;
    RefPtr<objc::Object> m_terminationObservation;
};

template <typename Module> Module* ScriptBridge::module() const
{
    for (const auto& module : m_modules) {
        if (auto* found = dynamic_cast<Module*>(module.get()))
            return found;
    }
    return nullptr;
}
