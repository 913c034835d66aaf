#include "ScriptRuntime/ScriptModule.h"

#include "Foundation/NSNotificationCenter.h"
#include "ScriptRuntime/ScriptBridge.h"
#include "UIKit/UIApplication.h"

#include <stdexcept>

nlohmann::json ScriptModule::callMethod(
    std::string_view method, const nlohmann::json&, std::optional<uint64_t>)
{
    throw std::invalid_argument(
        "the module " + std::string(name()) + " has no method '" + std::string(method) + "'");
}

ScriptModule::~ScriptModule()
{
    if (m_launchObservation)
        NSNotificationCenter::defaultCenter().removeObserver(m_launchObservation.get());
}

void ScriptModule::observeEndOfLaunching()
{
    m_launchObservation = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(UIApplicationDidFinishLaunchingNotification),
        [weakModule = WeakPtr(this)](const NSNotification&) {
            auto module = weakModule.get();
            if (!module)
                return;
            NSNotificationCenter::defaultCenter().removeObserver(
                std::exchange(module->m_launchObservation, nullptr).get());
            module->didFinishLaunching();
        });
}

RefPtr<ScriptBridge> ScriptModule::bridge() const
{
    return m_bridge.get();
}

void ScriptModule::attachToBridge(ScriptBridge* bridge)
{
    m_bridge = bridge;
}

void ScriptModule::setScriptListening(bool scriptListens)
{
    ASSERT_MAIN_THREAD();
    m_scriptListens = scriptListens;
    updateListening();
}

void ScriptModule::addOwnListener()
{
    ASSERT_MAIN_THREAD();
    m_hasOwnListener = true;
    updateListening();
}

void ScriptModule::invalidate()
{
    m_hasOwnListener = false;
    setScriptListening(false);
}

void ScriptModule::updateListening()
{
    bool listening = m_scriptListens || m_hasOwnListener;
    if (listening == m_listening)
        return;
    m_listening = listening;
    if (listening)
        startListening();
    else
        stopListening();
}

void ScriptModule::sendEvent(
    std::string_view event, nlohmann::json body, std::function<void()> whenUnheard) const
{
    if (auto bridge = m_bridge.get())
        bridge->enqueueEvent(
            std::string(name()), std::string(event), std::move(body), std::move(whenUnheard));
}

void ScriptModule::answerCallback(uint64_t callbackId, nlohmann::json value) const
{
    if (auto bridge = m_bridge.get())
        bridge->enqueueCallback(callbackId, std::move(value));
}
