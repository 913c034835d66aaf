#pragma once

#include "objc/WeakPtr.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

class ScriptBridge;

// A native module that the script side listens to and calls. It listens for
// news only while the script side has at least one listener for its events,
// or the module has added a listener of its own.
// Everything runs on the main thread except callMethod, which runs on the
// script thread inside the script's call.
class ScriptModule : public virtual objc::Object {
public:
    ~ScriptModule() override;

    virtual std::string_view name() const = 0;
    // Runtime.modules.<name>.<method>(...args) from the script side; throws
    // std::exception for a method it does not have or arguments it cannot use.
    virtual nlohmann::json callMethod(
        std::string_view method, const nlohmann::json& args, std::optional<uint64_t> callbackId);

    void attachToBridge(ScriptBridge*);
    // The script side added its first listener, or removed its last one.
    void setScriptListening(bool scriptListens);
    bool isListening() const { return m_listening; }
    // The bridge is going away: stop listening for good, the module's own listener included.
    void invalidate();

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

    RefPtr<ScriptBridge> bridge() const;
    // Queues an event for the script side's listeners; `whenUnheard` runs on
    // the main thread when none of them takes it.
    void sendEvent(std::string_view event, nlohmann::json body, std::function<void()> whenUnheard = {}) const;
    // Answers a call's callback, on the script thread, once.
    void answerCallback(uint64_t callbackId, nlohmann::json value) const;

private:
    WeakPtr<ScriptBridge> m_bridge;
    void updateListening();

    RefPtr<objc::Object> m_launchObservation;
    bool m_scriptListens { false };
    bool m_hasOwnListener { false };
    bool m_listening { false };
};
