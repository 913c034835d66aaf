/*
 * Drives a ScriptedBridge against a single test module, EchoModule, which joins through
 * SCRIPT_MODULE. The tests check that the bridge routes calls and callbacks to the module and
 * turns unknown modules or methods into error lines. They also check that the module's listening
 * follows the script side's listeners, and that an event no listener takes runs its fallback on
 * the main thread.
 */
#include "Foundation/ThreadAssertions.h"
#include "ScriptRuntime/ScriptModuleRegistry.h"
#include "platform/ScriptRuntime/ScriptedBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using nlohmann::json;
using testing::ElementsAre;

namespace {

// The one module of this program: the core knows it only through the registry.
class EchoModule final : public ScriptModule {
public:
    static RefPtr<EchoModule> create() { return adoptRef(new EchoModule); }

    std::string_view name() const override { return "EchoModule"; }
    json callMethod(std::string_view method, const json& args, std::optional<uint64_t> callbackId) override
    {
        // Any method other than echo goes to the base class, and the first test expects that path
        // to produce an error line naming both the module and the method.
        if (method != "echo")
            return ScriptModule::callMethod(method, args, callbackId);
        // With a callback id the args are answered through the callback and also returned, yet the
        // first test expects only an answer line for such a call.
        if (callbackId)
            answerCallback(*callbackId, args);
        return args;
    }

    void announce(json body)
    {
        // The third test expects this closure to run when no script listener takes the event and
        // not when one does; the captured RefPtr keeps the module alive until it runs.
        sendEvent("news", std::move(body), [protectedThis = RefPtr(this)] {
            EXPECT_TRUE(isMainThread());
            ++protectedThis->unheard;
        });
    }

    std::vector<std::string> listening;
    int unheard { 0 };

private:
    EchoModule() = default;
    void startListening() override { listening.push_back("start"); }
    void stopListening() override { listening.push_back("stop"); }
};

SCRIPT_MODULE(EchoModule)

}

TEST(ScriptBridge, MakesEveryModuleThatJoinedAndCarriesCallsToIt)
{
    ScriptedBridge script;
    script.call("EchoModule", "echo", { 1, "two" });
    script.call("EchoModule", "echo", { 3 }, true);
    script.call("EchoModule", "shout");
    script.call("Nowhere", "echo");
    EXPECT_THAT(script.takeLines(),
        ElementsAre(json { { "result", { 1, "two" } } }, json { { "answer", { 3 } } },
            json { { "error", "the module EchoModule has no method 'shout'" } },
            json { { "error", "there is no native module named 'Nowhere'" } }));
}

TEST(ScriptBridge, AModuleListensWhileTheScriptSideHasAListener)
{
    ScriptedBridge script;
    auto& module = script.module<EchoModule>();
    EXPECT_FALSE(module.isListening());
    script.listen("EchoModule", { "news", "other" });
    EXPECT_TRUE(module.isListening());
    script.stopListening();
    EXPECT_FALSE(module.isListening());
    EXPECT_THAT(module.listening, ElementsAre("start", "stop"));
}

TEST(ScriptBridge, NewsThatNoListenerTakesIsReportedBackOnTheMainThread)
{
    ScriptedBridge script;
    auto& module = script.module<EchoModule>();
    module.announce({ { "n", 1 } });
    // unheard is read only after settle, because the fallback is expected to run on the main
    // thread rather than inside announce.
    ScriptedBridge::settle();
    EXPECT_EQ(module.unheard, 1);

    script.listen("EchoModule", { "news" });
    module.announce({ { "n", 2 } });
    EXPECT_THAT(script.takeLines(), ElementsAre(json { { "event", "news" }, { "body", { { "n", 2 } } } }));
    EXPECT_EQ(module.unheard, 1);
}
