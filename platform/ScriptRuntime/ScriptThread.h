#pragma once

#include "Foundation/DispatchQueue.h"
#include "Foundation/NSURL.h"
#include "ScriptRuntime/ScriptEngine.h"

#include <functional>
#include <nlohmann/json.hpp>

// The thread the script side runs on. It owns its queue and the JavaScript
// engine, which is made, used and dropped on that thread only. Every method
// is called on the main thread, which owns the ScriptThread; what the script
// thread hands back goes to the main queue.
class ScriptThread {
public:
    explicit ScriptThread(ScriptEngine::Host&);
    // Lets the engine go and ends the thread once what was queued has run.
    ~ScriptThread();

    // Runs the bundle at `url` in a new engine. When there is none to run,
    // or it fails, `fail` runs on the main thread with the reason.
    void load(RefPtr<NSURL> url, std::function<void(std::string)> fail);
    void runApplication(std::string component, nlohmann::json parameters);
    // `whenUnheard` runs on the main thread when no listener takes the event.
    void emit(std::string module, std::string event, nlohmann::json body, std::function<void()> whenUnheard);
    // May also be called on the script thread, from inside a call of the script side.
    void invokeCallback(uint64_t callbackId, nlohmann::json value);
    // Lets the engine go and ends the thread, waiting for the script side at
    // most `patience`; answers whether it ended. Later work is dropped.
    bool stop(std::chrono::milliseconds patience);

    bool isCurrent() const { return m_queue->isCurrent(); }
    const std::string& label() const { return m_queue->label(); }

    // The one way back: what the script thread hands to the main thread.
    static void toMainThread(std::function<void()>);

private:
    ScriptEngine::Host& m_host;
    // Touched only on the script thread.
    std::unique_ptr<ScriptEngine> m_engine;
    std::unique_ptr<DispatchQueue> m_queue;
};
