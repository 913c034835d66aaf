#include "ScriptRuntime/ScriptBridge.h"

#include "Foundation/IdlePatience.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/StandardOutput.h"
#include "ScriptRuntime/FatalError.h"
#include "ScriptRuntime/ScriptEngine.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"
#include "UIKit/UIApplication.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

// The script side's calls, on the script thread.
class ScriptBridge::Host final : public ScriptEngine::Host {
public:
    explicit Host(ScriptBridge& bridge)
        : m_bridge(bridge)
    {
    }

    void consoleLine(std::string line) override { StandardOutput::writeLine(line); }
    void startListening(const std::string& module) override { setScriptListening(module, true); }
    void stopListening(const std::string& module) override { setScriptListening(module, false); }
    void reportScriptError(std::string message) override { NSLog("Script error: " + message); }

    nlohmann::json callModule(const std::string& module, const std::string& method,
        const nlohmann::json& args, std::optional<uint64_t> callbackId) override
    {
        return find(module).callMethod(method, args, callbackId);
    }

private:
    ScriptModule& find(std::string_view name)
    {
        for (const auto& module : m_bridge.m_modules) {
            if (module->name() == name)
                return *module;
        }
        throw std::invalid_argument("there is no native module named '" + std::string(name) + "'");
    }

    // Modules listen on the main thread, where their news is announced.
    void setScriptListening(const std::string& name, bool listening)
    {
        RefPtr<ScriptModule> module = &find(name);
        DispatchQueue::main().async([module, listening] { module->setScriptListening(listening); });
    }

    ScriptBridge& m_bridge;
};

static std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

RefPtr<ScriptBridge> ScriptBridge::create(ScriptBridgeDelegate* delegate, NSDictionary* launchOptions)
{
    ASSERT_MAIN_THREAD();
    auto bridge = adoptRef(new ScriptBridge(delegate, launchOptions));
    if (delegate)
        bridge->m_bundleURL = delegate->scriptURLForBridge(bridge.ptr());
    bridge->m_modules = ScriptModuleRegistry::createModules();
    for (const auto& module : bridge->m_modules)
        module->attachToBridge(bridge.ptr());
    bridge->m_terminationObservation = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(UIApplicationWillTerminateNotification),
        [weakBridge = WeakPtr(bridge.ptr())](const NSNotification&) {
            if (auto bridge = weakBridge.get())
                bridge->stopScriptThread();
        });
    bridge->loadScript();
    return bridge;
}

ScriptBridge::ScriptBridge(ScriptBridgeDelegate* delegate, NSDictionary* launchOptions)
    : m_delegate(delegate)
    , m_launchOptions(launchOptions ? launchOptions->copy() : nullptr)
    , m_host(std::make_unique<Host>(*this))
    , m_scriptQueue(DispatchQueue::createWithThread("the script thread"))
{
}

ScriptBridge::~ScriptBridge()
{
    NSNotificationCenter::defaultCenter().removeObserver(m_terminationObservation.get());
    for (const auto& module : m_modules)
        module->invalidate();
    m_scriptQueue->async([this] { m_engine.reset(); });
    m_scriptQueue.reset();
}

RefPtr<NSURL> ScriptBridge::bundleURL() const
{
    ASSERT_MAIN_THREAD();
    return m_bundleURL;
}

void ScriptBridge::loadScript()
{
    m_scriptQueue->async([this, url = m_bundleURL] {
        m_engine.reset();
        auto failure = [&]() -> std::optional<std::string> {
            if (!url)
                return "no script URL was provided, so there is no script to run";
            auto source = url->isFileURL() ? readFile(url->path()) : std::nullopt;
            if (!source)
                return "could not read the script bundle at " + url->absoluteString();
            m_engine = std::make_unique<ScriptEngine>(*m_host);
            if (auto error = m_engine->evaluate(*source, url->absoluteString()))
                return "the script bundle failed to run: " + *error;
            return std::nullopt;
        }();
        if (failure) {
            m_engine.reset();
            DispatchQueue::main().async([message = *failure] { scriptRuntimeFatalError(message); });
        }
    });
}

// The script side finishes what it was given, lets its context go, and its
// thread ends; a script that does not return is reported and left behind.
void ScriptBridge::stopScriptThread()
{
    ASSERT_MAIN_THREAD();
    m_scriptQueue->async([this] { m_engine.reset(); });
    if (!m_scriptQueue->stopThread(idlePatience()))
        NSLog(m_scriptQueue->label() + " is still busy; the app ends without waiting for it");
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
    m_applications.emplace_back(component, parameters);
    runOnScriptThread(std::move(component), parameters);
}

void ScriptBridge::runOnScriptThread(std::string component, const nlohmann::json& parameters)
{
    m_scriptQueue->async([this, component = std::move(component), parameters] {
        if (!m_engine)
            return;
        if (auto error = m_engine->runApplication(component, parameters))
            NSLog("Script error: " + *error);
    });
}

void ScriptBridge::reload()
{
    ASSERT_MAIN_THREAD();
    if (auto delegate = m_delegate.get()) {
        if (auto url = delegate->scriptURLForBridge(this))
            m_bundleURL = std::move(url);
    }
    // The new script starts with no listeners.
    for (const auto& module : m_modules)
        module->setScriptListening(false);
    loadScript();
    for (const auto& [component, parameters] : m_applications)
        runOnScriptThread(component, parameters);
}

void ScriptBridge::enqueueEvent(
    std::string module, std::string event, nlohmann::json body, std::function<void()> whenUnheard)
{
    m_scriptQueue->async([this, module = std::move(module), event = std::move(event), body = std::move(body),
                             whenUnheard = std::move(whenUnheard)]() mutable {
        bool heard = m_engine && m_engine->emit(module, event, body);
        if (!heard && whenUnheard)
            DispatchQueue::main().async(std::move(whenUnheard));
    });
}

void ScriptBridge::enqueueCallback(uint64_t callbackId, nlohmann::json value)
{
    m_scriptQueue->async([this, callbackId, value = std::move(value)] {
        if (m_engine)
            m_engine->invokeCallback(callbackId, value);
    });
}
