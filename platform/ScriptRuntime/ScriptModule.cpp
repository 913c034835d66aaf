/*
 * Gives each native module its bridge-facing behaviour. attach and detach set the script thread
 * that sendEvent and answerCallback forward to, and both do nothing without one. updateListening
 * derives listening from three flags and calls startListening or stopListening only when that
 * answer changes, so after invalidate the module stops listening for good.
 */
#include "ScriptRuntime/ScriptModule.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/ThreadAssertions.h"
#include "ScriptRuntime/ScriptThread.h"
#include "UIKit/UIApplication.h"

#include <stdexcept>

nlohmann::json ScriptModule::callMethod(
    std::string_view method, const nlohmann::json&, std::optional<uint64_t>)
{
    // Unless a module overrides callMethod, every method name is refused with a message naming the
    // module and the method.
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
    // The lambda holds only a weak reference, so a notification that arrives after the module is
    // freed does nothing.
    m_launchObservation = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(UIApplicationDidFinishLaunchingNotification),
        [weakModule = WeakPtr(this)](const NSNotification&) {
            auto module = weakModule.get();
            if (!module)
                return;
            // The observation is removed and cleared before didFinishLaunching runs, so that call
            // happens once and the destructor has nothing left to remove.
            NSNotificationCenter::defaultCenter().removeObserver(
                std::exchange(module->m_launchObservation, nullptr).get());
            module->didFinishLaunching();
        });
}

void ScriptModule::attach(ScriptThread& scriptThread, NSDictionary* launchOptions)
{
    ASSERT_MAIN_THREAD();
    m_scriptThread = &scriptThread;
    m_launchOptions = launchOptions;
}

void ScriptModule::detach()
{
    ASSERT_MAIN_THREAD();
    m_scriptThread = nullptr;
}

void ScriptModule::onMainThread(std::function<void()> task)
{
    ScriptThread::toMainThread([protectedThis = RefPtr(this), task = std::move(task)] { task(); });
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
    ASSERT_MAIN_THREAD();
    m_invalidated = true;
    updateListening();
}

void ScriptModule::updateListening()
{
    // With script listeners and an own listener, invalidate still turns this false and calls
    // stopListening once; later calls leave it false.
    bool listening = !m_invalidated && (m_scriptListens || m_hasOwnListener);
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
    ASSERT_MAIN_THREAD();
    // Before attach or after detach, the event is dropped and whenUnheard does not run.
    if (m_scriptThread)
        m_scriptThread->emit(
            std::string(name()), std::string(event), std::move(body), std::move(whenUnheard));
}

void ScriptModule::answerCallback(uint64_t callbackId, nlohmann::json value) const
{
    // A callback answered before attach or after detach is dropped.
    if (m_scriptThread)
        m_scriptThread->invokeCallback(callbackId, std::move(value));
}
