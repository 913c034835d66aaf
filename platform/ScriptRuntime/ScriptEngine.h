#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

// One JavaScript context running the app's script bundle. Created, used and destroyed on one thread.
// It knows no modules: every call that the script side makes goes to the Host.
class ScriptEngine {
public:
    // Called on the engine's thread, from inside the script's calls.
    class Host {
    public:
        virtual ~Host() = default;
        // console.log(a, b) gives "a b": strings as they are, errors as "Name: message", other values as
        // JSON.
        virtual void consoleLine(std::string line) = 0;
        // The module's first listener was added / its last listener was removed.
        virtual void startListening(const std::string& module) = 0;
        virtual void stopListening(const std::string& module) = 0;
        // Runtime.modules.<module>.<method>(...args). A function passed as the last argument is kept under
        // callbackId, left out of args, and answered later through invokeCallback. The result is the call's
        // value (null for none); a thrown std::exception becomes a script Error with what() as its message.
        virtual nlohmann::json callModule(const std::string& module, const std::string& method,
            const nlohmann::json& args, std::optional<uint64_t> callbackId)
            = 0;
        // An exception thrown by a listener or a callback, which has no script caller to catch it.
        virtual void reportScriptError(std::string message) = 0;
    };

    explicit ScriptEngine(Host&);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Runs the bundle's source; answers the message of an exception or syntax error.
    std::optional<std::string> evaluate(const std::string& source, std::string_view sourceURL);
    // Calls the component registered as `component` with `parameters`; an error when none is or it throws.
    std::optional<std::string> runApplication(std::string_view component, const nlohmann::json& parameters);
    // Calls the module's listeners of `event` in the order they were added; one that throws is reported
    // and the others still run. Answers whether there was any listener to call.
    bool emit(std::string_view module, std::string_view event, const nlohmann::json& body);
    // Calls the kept callback once with `value` and forgets it; an unknown id is ignored.
    void invokeCallback(uint64_t callbackId, const nlohmann::json& value);

private:
    class Context;
    std::unique_ptr<Context> m_context;
};
