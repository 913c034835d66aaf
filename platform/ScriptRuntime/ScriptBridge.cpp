#include "ScriptRuntime/ScriptBridge.h"

#include "Foundation/IdlePatience.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/StandardOutput.h"
#include "Foundation/ThreadAssertions.h"
#include "ScriptRuntime/FatalError.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"
#include "ScriptRuntime/ScriptThread.h"
#include "UIKit/UIApplication.h"

#include <stdexcept>

// The script side's calls, on the script thread. It reads only the bridge's
// list of modules, which is set before the script thread starts and never changes.
class ScriptBridge::Host final : public ScriptEngine::Host {
public:
    Host(const std::vector<RefPtr<ScriptModule>>& modules, const std::unique_ptr<ScriptThread>& scriptThread)
        : m_modules(modules)
        , m_scriptThread(scriptThread)
    {
    }

    void consoleLine(std::string line) override { StandardOutput::writeLine(line); }
    void startListening(const std::string& module) override { setScriptListening(module, true); }
    void stopListening(const std::string& module) override { setScriptListening(module, false); }
    void reportScriptError(std::string message) override { NSLog("Script error: " + message); }

    nlohmann::json callModule(const std::string& module, const std::string& method,
        const nlohmann::json& args, std::optional<uint64_t> callbackId) override
    {
        ASSERT_ON_QUEUE(*m_scriptThread);
        return find(module).callMethod(method, args, callbackId);
    }

private:
    ScriptModule& find(std::string_view name)
    {
        for (const auto& module : m_modules) {
            if (module->name() == name)
                return *module;
        }
        throw std::invalid_argument("there is no native module named '" + std::string(name) + "'");
    }

    // Modules listen on the main thread, where their news is announced.
    void setScriptListening(const std::string& name, bool listening)
    {
        ASSERT_ON_QUEUE(*m_scriptThread);
        auto& module = find(name);
        module.onMainThread([&module, listening] { module.setScriptListening(listening); });
    }

    const std::vector<RefPtr<ScriptModule>>& m_modules;
    const std::unique_ptr<ScriptThread>& m_scriptThread;
};

Ref<ScriptBridge> ScriptBridge::create(ScriptBridgeDelegate* delegate, NSDictionary* launchOptions)
{
    ASSERT_MAIN_THREAD();
    auto bridge = adoptRef(new ScriptBridge(delegate, launchOptions));
    if (delegate)
        bridge->m_bundleURL = delegate->scriptURLForBridge(bridge.ptr());
    bridge->m_modules = ScriptModuleRegistry::createModules();
    for (const auto& module : bridge->m_modules)
        module->attach(*bridge->m_scriptThread, bridge->m_launchOptions.get());
    bridge->m_terminationObservation = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(UIApplicationWillTerminateNotification),
        [weakBridge = WeakPtr(bridge.ptr())](const NSNotification&) {
            if (auto bridge = weakBridge.get())
                bridge->stopScriptThread();
        });
    bridge->m_scriptThread->load(
        bridge->m_bundleURL, [](const std::string& message) { scriptRuntimeFatalError(message); });
    return bridge;
}

ScriptBridge::ScriptBridge(ScriptBridgeDelegate* delegate, NSDictionary* launchOptions)
    : m_delegate(delegate)
    , m_launchOptions(launchOptions ? launchOptions->copy() : nullptr)
    , m_host(std::make_unique<Host>(m_modules, m_scriptThread))
    , m_scriptThread(std::make_unique<ScriptThread>(*m_host))
{
}

// The modules stop listening first; the script thread then finishes what it
// was given, and only once it has ended do the modules let go of it.
ScriptBridge::~ScriptBridge()
{
    ASSERT_MAIN_THREAD();
    NSNotificationCenter::defaultCenter().removeObserver(m_terminationObservation.get());
    for (const auto& module : m_modules)
        module->invalidate();
    m_scriptThread.reset();
    for (const auto& module : m_modules)
        module->detach();
}

RefPtr<NSURL> ScriptBridge::bundleURL() const
{
    ASSERT_MAIN_THREAD();
    return m_bundleURL;
}

// The script side finishes what it was given, lets its context go, and its
// thread ends; a script that does not return is reported and left behind.
void ScriptBridge::stopScriptThread()
{
    if (!m_scriptThread->stop(idlePatience()))
        NSLog(m_scriptThread->label() + " is still busy; the app ends without waiting for it");
}

void ScriptBridge::runApplication(std::string component, int rootViewId, NSDictionary* initialProperties)
{
    ASSERT_MAIN_THREAD();
    nlohmann::json parameters = {
        { "rootViewId", rootViewId },
        { "initialProps", NSJSONSerialization::JSONWithObject(initialProperties) },
    };
    if (parameters["initialProps"].is_null())
        parameters["initialProps"] = nlohmann::json::object();
    m_scriptThread->runApplication(std::move(component), std::move(parameters));
}
