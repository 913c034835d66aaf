#pragma once

#include "Foundation/DispatchQueue.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/StandardOutput.h"
#include "ScriptRuntime/ScriptBridge.h"
#include "support/TemporaryFolder.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A real bridge running a small script that the test drives like a remote
// control: each command is a component run with the command's details as its
// properties, and the script reports what it sees as JSON lines, which are
// collected here instead of printed. A root view of the component "show"
// reports the properties it is run with.
class ScriptedBridge {
public:
    explicit ScriptedBridge(NSDictionary* launchOptions = nullptr)
    {
        StandardOutput::setSinkForTesting([this](std::string_view line) {
            std::scoped_lock locker(m_lock);
            m_lines.push_back(nlohmann::json::parse(line));
        });
        m_delegate
            = adoptRef(new Delegate(NSURL::fileURLWithPath(m_folder.write("bundle.js", script).string())));
        m_bridge = ScriptBridge::create(m_delegate.get(), launchOptions);
        settle();
    }

    ~ScriptedBridge()
    {
        m_bridge = nullptr;
        StandardOutput::setSinkForTesting(nullptr);
    }

    ScriptBridge& bridge() const { return *m_bridge; }
    template <typename Module> Module& module() const { return *m_bridge->moduleForTesting<Module>(); }

    // Runs the main queue until neither it nor the script thread has work left.
    static void settle() { DispatchQueue::main().runUntilAllIdleForTesting(); }

    // Adds one listener for each of the module's events; each reports {event, body}.
    void listen(std::string_view module, std::vector<std::string> events)
    {
        command("listen", { { "module", module }, { "events", events } });
    }
    // Removes every listener the script has added.
    void stopListening() { command("stopListening"); }
    // Calls the module's method; reports {result} or {error}, and {answer} when a callback is asked for.
    void call(std::string_view module, std::string_view method, nlohmann::json args = nlohmann::json::array(),
        bool withCallback = false)
    {
        command("call",
            { { "module", module }, { "method", method }, { "args", std::move(args) },
                { "callback", withCallback } });
    }

    // The lines reported since the last time, in order.
    std::vector<nlohmann::json> takeLines()
    {
        settle();
        std::scoped_lock locker(m_lock);
        return std::exchange(m_lines, {});
    }

private:
    static constexpr const char* script = R"JS(
        "use strict";
        const subscriptions = [];
        const report = (line) => console.log(JSON.stringify(line));
        Runtime.registerComponent("listen", ({ initialProps: { module, events } }) => {
            for (const event of events)
                subscriptions.push(Runtime.addListener(module, event, (body) => report({ event, body })));
        });
        Runtime.registerComponent("show", ({ initialProps }) => report({ shown: initialProps }));
        Runtime.registerComponent("stopListening", () => subscriptions.splice(0).forEach((subscription) => subscription.remove()));
        Runtime.registerComponent("call", ({ initialProps: { module, method, args, callback } }) => {
            const callModule = Runtime.modules[module][method];
            try {
                if (callback)
                    callModule(...args, (answer) => report({ answer }));
                else
                    report({ result: callModule(...args) });
            } catch (error) {
                report({ error: error.message });
            }
        });
    )JS";

    class Delegate final : public ScriptBridgeDelegate {
    public:
        explicit Delegate(RefPtr<NSURL> url)
            : m_url(std::move(url))
        {
        }
        RefPtr<NSURL> scriptURLForBridge(ScriptBridge*) override { return m_url; }

    private:
        RefPtr<NSURL> m_url;
    };

    void command(std::string_view name, const nlohmann::json& details = nlohmann::json::object())
    {
        auto properties = dynamicDowncast<NSDictionary>(NSJSONSerialization::objectWithJSON(details));
        m_bridge->runApplication(std::string(name), 0, properties.get());
        settle();
    }

    TemporaryFolder m_folder;
    RefPtr<Delegate> m_delegate;
    RefPtr<ScriptBridge> m_bridge;
    std::mutex m_lock;
    std::vector<nlohmann::json> m_lines;
};
