#pragma once

#include "Foundation/NSDictionary.h"
#include "objc/WeakPtr.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

class ScriptThread;

// A native module that the script side listens to and calls. It listens for
// news only while the script side has at least one listener for its events,
// or the module has added a listener of its own; news that arrives while it
// does not listen is not kept for a later listener.
// Everything runs on the main thread except callMethod, which runs on the
// script thread inside the script's call, and answerCallback, which may.
class ScriptModule : public virtual objc::Object {
public:
    ~ScriptModule() override;

    virtual std::string_view name() const = 0;
    // Runtime.modules.<name>.<method>(...args) from the script side; throws
    // std::exception for a method it does not have or arguments it cannot use.
    virtual nlohmann::json callMethod(
        std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId);

    // The bridge hands over its script thread and launch options before the
    // script starts, and takes the thread back once it has ended.
    void attach(ScriptThread&, NSDictionary* launchOptions);
    void detach();
    // The script side added its first listener, or removed its last one.
    void setScriptListening(bool scriptListens);
    bool isListening() const { return m_listening; }
    // The bridge is going away: stop listening for good, the module's own listener included.
    void invalidate();

    // Runs `task` on the main thread, the module kept alive until it has:
    // the one way from a script-side call to the main thread's state.
    void onMainThread(std::function<void()> task);

protected:
    // Listens from now until the bridge goes away, whatever the script side's
    // listeners do, so that news the module asked for finds it listening.
    void addOwnListener();
    virtual void startListening() { }
    virtual void stopListening() { }

    // Calls didFinishLaunching() once, when the system announces that
    // launching has finished; for modules that stand in front of the delegate.
    void observeEndOfLaunching();
    virtual void didFinishLaunching() { }

    // The bridge's launch options; they never change, so any thread may read them.
    NSDictionary* launchOptions() const { return m_launchOptions.get(); }
    // Queues an event for the script side's listeners; `whenUnheard` runs on
    // the main thread when none of them takes it.
    void sendEvent(std::string_view event, nlohmann::json body, std::function<void()> whenUnheard = {}) const;
    // Answers a call's callback, on the script thread, once.
    void answerCallback(uint64_t callbackId, nlohmann::json value) const;

private:
    void updateListening();

    ScriptThread* m_scriptThread { nullptr };
    RefPtr<NSDictionary> m_launchOptions;
    RefPtr<objc::Object> m_launchObservation;
    bool m_scriptListens { false };
    bool m_hasOwnListener { false };
    bool m_listening { false };
    bool m_invalidated { false };
};
