/*
 * Tests ScriptEngine through RecordingHost, which logs every console line, listening change,
 * module call and reported error, and answers module calls through a replaceable function. The
 * fixture evaluates sources under the name bundle.js and fails on any returned message. The tests
 * cover how components start and how evaluation failures come back, along with listener counting,
 * emit order and snapshots, and callbacks answered once. They also cover console formatting, JSON
 * conversion in both directions, UTF-8 and surrogate handling, the argument nesting bound and the
 * thread check.
 */
#include "ScriptRuntime/ScriptEngine.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// One callModule as the host saw it; callbackId is set only when the script passed a trailing
// function, which is then left out of args.
struct ModuleCall {
    std::string module;
    std::string method;
    json args;
    std::optional<uint64_t> callbackId;
};

// Records what the script side did; the script reports what it saw through console.log.
class RecordingHost : public ScriptEngine::Host {
public:
    // console.log, console.warn and console.error all arrive here as one already-formatted line
    // each.
    void consoleLine(std::string line) override { lines.push_back(std::move(line)); }
    void startListening(const std::string& module) override { listening.push_back("start " + module); }
    void stopListening(const std::string& module) override { listening.push_back("stop " + module); }
    json callModule(const std::string& module, const std::string& method, const json& args,
        std::optional<uint64_t> callbackId) override
    {
        calls.push_back({ module, method, args, callbackId });
        // The answer function decides what the script sees; it may throw to make the call fail in
        // script, or call back into the engine before returning.
        return answer(calls.back());
    }
    void reportScriptError(std::string message) override { errors.push_back(std::move(message)); }

    // By default every module call returns null to the script.
    std::function<json(const ModuleCall&)> answer = [](const ModuleCall&) { return json(); };
    std::vector<std::string> lines;
    std::vector<std::string> listening;
    std::vector<ModuleCall> calls;
    std::vector<std::string> errors;
};

class ScriptEngineTest : public testing::Test {
protected:
    // An ASSERT inside this helper returns only from run, so the calling test goes on after a
    // failed evaluation.
    void run(const std::string& source)
    {
        auto error = engine.evaluate(source, "bundle.js");
        // The streamed message is built only when the check fails, that is when error holds a
        // message, so the dereference has a value.
        ASSERT_FALSE(error) << *error;
    }

    RecordingHost host;
    // Declared after host, so host is built first and outlives the engine that holds a reference
    // to it.
    ScriptEngine engine { host };
};

TEST_F(ScriptEngineTest, RunApplicationCallsTheRegisteredComponentWithItsParameters)
{
    run(R"(Runtime.registerComponent("Other", () => console.log("wrong component"));
           Runtime.registerComponent("Main", (parameters) => console.log("Main", parameters));)");
    // The non-ASCII name checks that text survives the trip into script and back out through
    // console.log unchanged.
    const json parameters = { { "rootViewId", 1 }, { "initialProps", json::object() }, { "name", "ünï ✓" } };

    EXPECT_EQ(engine.runApplication("Main", parameters), std::nullopt);

    ASSERT_EQ(host.lines.size(), 1u);
    // The line is "Main " followed by the parameters as JSON, since console writes non-string
    // values as JSON.
    EXPECT_EQ(host.lines[0].substr(0, 5), "Main ");
    EXPECT_EQ(json::parse(host.lines[0].substr(5)), parameters);
    EXPECT_THAT(host.errors, IsEmpty());
}

TEST_F(ScriptEngineTest, FailuresComeBackAsMessages)
{
    auto syntaxError = engine.evaluate("let x = ;", "bundle.js");
    ASSERT_TRUE(syntaxError);
    EXPECT_THAT(*syntaxError, HasSubstr("SyntaxError"));

    auto thrown = engine.evaluate("\nthrow new TypeError('bad bundle');", "bundle.js");
    EXPECT_EQ(thrown, "TypeError: bad bundle (bundle.js:2)");

    auto unknown = engine.runApplication("Missing", json::object());
    ASSERT_TRUE(unknown);
    EXPECT_THAT(*unknown, HasSubstr("\"Missing\""));

    run("Runtime.registerComponent('Main', () => { throw new Error('cannot start'); });");
    auto throwing = engine.runApplication("Main", json::object());
    ASSERT_TRUE(throwing);
    EXPECT_THAT(*throwing, HasSubstr("Error: cannot start"));

    // A non-function component makes registerComponent throw a TypeError, which evaluate returns;
    // none of these failures go through reportScriptError.
    auto notAFunction = engine.evaluate("Runtime.registerComponent('Main', 42);", "bundle.js");
    ASSERT_TRUE(notAFunction);
    EXPECT_THAT(*notAFunction, HasSubstr("TypeError"));
    EXPECT_THAT(host.errors, IsEmpty());
}

TEST_F(ScriptEngineTest, AModuleIsObservedFromItsFirstListenerToItsLastRemoval)
{
    run(R"(globalThis.link = Runtime.addListener("Links", "url", () => {});
           globalThis.other = Runtime.addListener("Links", "other", () => {});
           globalThis.push = Runtime.addListener("Push", "token", () => {});)");
    // Each module starts listening on its first listener only, so the second Links listener adds
    // nothing.
    EXPECT_THAT(host.listening, ElementsAre("start Links", "start Push"));

    run("link.remove(); link.remove();");
    // Removing a handle twice counts once, and Links still has the other listener.
    EXPECT_THAT(host.listening, ElementsAre("start Links", "start Push"));

    run("other.remove(); other.remove(); link.remove();");
    // Links stops only when its last listener goes; the extra removes of already removed handles
    // change nothing.
    EXPECT_THAT(host.listening, ElementsAre("start Links", "start Push", "stop Links"));

    // A new listener restarts Links, and link.remove() on an old, removed handle cannot stop it.
    run("Runtime.addListener('Links', 'url', () => {}); link.remove();");
    EXPECT_THAT(host.listening, ElementsAre("start Links", "start Push", "stop Links", "start Links"));
}

TEST_F(ScriptEngineTest, EmitCallsTheEventsListenersInOrderAndSaysThatItDid)
{
    run(R"(Runtime.addListener("Links", "url", (body) => console.log("first", body.url));
           Runtime.addListener("Links", "other", () => console.log("other event"));
           Runtime.addListener("Push", "url", () => console.log("other module"));
           globalThis.removed = Runtime.addListener("Links", "url", () => console.log("removed"));
           Runtime.addListener("Links", "url", (body) => console.log("second", body.url));
           removed.remove();)");

    // emit returns true because two listeners ran, in registration order; the removed one, the
    // other event and the other module are skipped.
    EXPECT_TRUE(engine.emit("Links", "url", { { "url", "app://open" } }));

    EXPECT_THAT(host.lines, ElementsAre("first app://open", "second app://open"));
}

// Who is called is settled when an emit starts; a function added twice is two listeners, one per handle.
TEST_F(ScriptEngineTest, ListenersChangedDuringAnEmitTakeEffectFromTheNextOne)
{
    run(R"(const twice = (body) => console.log("twice", body);
           globalThis.firstTwice = Runtime.addListener("Links", "url", twice);
           Runtime.addListener("Links", "url", (body) => {
               console.log("changer", body);
               if (body !== 1)
                   return;
               removed.remove();
               firstTwice.remove();
               Runtime.addListener("Links", "url", (body) => console.log("added", body));
           });
           globalThis.removed = Runtime.addListener("Links", "url", (body) => console.log("removed", body));
           Runtime.addListener("Links", "url", twice);)");

    // Listeners at the first emit: twice (firstTwice), changer, removed, twice. The list is fixed
    // when the emit starts, so "removed 1" still prints after changer removed it. The second emit
    // sees changer, the later twice, and added.
    EXPECT_TRUE(engine.emit("Links", "url", 1));
    EXPECT_TRUE(engine.emit("Links", "url", 2));

    EXPECT_THAT(host.lines,
        ElementsAre("twice 1", "changer 1", "removed 1", "twice 1", "changer 2", "twice 2", "added 2"));
}

TEST_F(ScriptEngineTest, EmitWithoutListenersDoesNothingAndSaysSo)
{
    // With no listeners emit returns false; after the url listener is removed, a listener for
    // another event still leaves it false.
    EXPECT_FALSE(engine.emit("Links", "url", { { "url", "app://lost" } }));
    run("Runtime.addListener('Links', 'url', (body) => console.log(body.url)).remove();"
        "Runtime.addListener('Links', 'other', () => console.log('other event'));");
    EXPECT_FALSE(engine.emit("Links", "url", { { "url", "app://lost" } }));

    EXPECT_THAT(host.lines, IsEmpty());
    EXPECT_THAT(host.errors, IsEmpty());
}

TEST_F(ScriptEngineTest, AThrowingListenerIsReportedAndTheOthersStillRun)
{
    run(R"(Runtime.addListener("Push", "token", () => console.log("before"));
           Runtime.addListener("Push", "token", () => { throw new RangeError("listener broke"); });
           Runtime.addListener("Push", "token", (body) => console.log("after", body));)");

    // The RangeError goes to reportScriptError and the third listener still runs after it.
    engine.emit("Push", "token", "abc");

    EXPECT_THAT(host.lines, ElementsAre("before", "after abc"));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_THAT(host.errors[0], HasSubstr("RangeError: listener broke"));
}

TEST_F(ScriptEngineTest, ModuleCallsPassTheirArgumentsAndReturnTheHostsValue)
{
    host.answer = [](const ModuleCall& call) -> json {
        if (call.method == "launchURL")
            return { { "url", "app://start" }, { "count", 2 } };
        return nullptr;
    };
    // A call without arguments sends an empty array; the object the host returns is logged as
    // JSON, and a null answer as "null".
    run(R"(console.log(Runtime.modules.Links.launchURL());
           console.log(Runtime.modules.Push.finish("id-1", 3.5, [true, null], { key: "ünï" }));)");

    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].module, "Links");
    EXPECT_EQ(host.calls[0].method, "launchURL");
    EXPECT_EQ(host.calls[0].args, json::array());
    EXPECT_EQ(host.calls[1].module, "Push");
    EXPECT_EQ(host.calls[1].method, "finish");
    EXPECT_EQ(host.calls[1].args, json::parse(R"(["id-1", 3.5, [true, null], { "key": "ünï" }])"));
    // No trailing function was passed, so no callback id is given.
    EXPECT_EQ(host.calls[1].callbackId, std::nullopt);
    ASSERT_EQ(host.lines.size(), 2u);
    EXPECT_EQ(json::parse(host.lines[0]), json::parse(R"({ "url": "app://start", "count": 2 })"));
    EXPECT_EQ(host.lines[1], "null");
}

TEST_F(ScriptEngineTest, FailedModuleCallsThrowScriptErrors)
{
    // The host's exception becomes a script Error carrying its message. The cyclic argument fails
    // as a TypeError before it reaches the host, which is why only one call is recorded.
    host.answer = [](const ModuleCall&) -> json { throw std::runtime_error("no such module"); };
    run(R"(try {
               Runtime.modules.Missing.call(1);
           } catch (error) {
               console.log(error instanceof Error, error.message);
           }
           const cyclic = {};
           cyclic.self = cyclic;
           try {
               Runtime.modules.Links.open(cyclic);
           } catch (error) {
               console.log(error.name);
           })");

    EXPECT_THAT(host.lines, ElementsAre("true no such module", "TypeError"));
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(ScriptEngineTest, ATrailingFunctionIsACallbackAnsweredOnce)
{
    // The trailing function is taken off the arguments and given an id; a call made with only a
    // function sends an empty array.
    run(R"(Runtime.modules.Push.requestPermission({ alert: true }, (granted) => console.log("granted", granted));
           Runtime.modules.Push.requestPermission(() => { throw new Error("callback broke"); });)");

    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].args, json::parse(R"([{ "alert": true }])"));
    EXPECT_EQ(host.calls[1].args, json::array());
    ASSERT_TRUE(host.calls[0].callbackId && host.calls[1].callbackId);
    const uint64_t granting = *host.calls[0].callbackId;
    const uint64_t throwing = *host.calls[1].callbackId;
    EXPECT_NE(granting, throwing);

    // Only the first answer to an id runs its function; the second is ignored.
    engine.invokeCallback(granting, true);
    engine.invokeCallback(granting, false);
    // This id is larger than both issued ids, so it names no callback and does nothing.
    engine.invokeCallback(granting + throwing + 100, true);
    EXPECT_THAT(host.lines, ElementsAre("granted true"));
    EXPECT_THAT(host.errors, IsEmpty());

    // A throwing callback is reported through reportScriptError, like a throwing listener.
    engine.invokeCallback(throwing, nullptr);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_THAT(host.errors[0], HasSubstr("Error: callback broke"));
}

TEST_F(ScriptEngineTest, TheHostCanAnswerACallbackBeforeTheCallReturns)
{
    // The host answers the callback from inside callModule, so "answered at once" is logged before
    // the call's return value.
    host.answer = [this](const ModuleCall& call) -> json {
        if (call.callbackId)
            engine.invokeCallback(*call.callbackId, "at once");
        return "returned";
    };
    run(R"(console.log(Runtime.modules.Links.launchURL((url) => console.log("answered", url)));)");

    EXPECT_THAT(host.lines, ElementsAre("answered at once", "returned"));
}

TEST_F(ScriptEngineTest, ACallbackOfAFailedCallIsForgotten)
{
    // Because the call threw, its callback id is dropped, and a later invokeCallback on it runs
    // nothing.
    host.answer = [](const ModuleCall&) -> json { throw std::runtime_error("refused"); };
    run(R"(try {
               Runtime.modules.Push.register(() => console.log("should not run"));
           } catch {
           })");

    ASSERT_EQ(host.calls.size(), 1u);
    ASSERT_TRUE(host.calls[0].callbackId);
    engine.invokeCallback(*host.calls[0].callbackId, true);
    EXPECT_THAT(host.lines, IsEmpty());
}

TEST_F(ScriptEngineTest, ConsoleWritesStringsAsTheyAreAndOtherValuesAsJSON)
{
    struct Case {
        const char* arguments;
        const char* line;
    };
    // Arguments are joined by single spaces. Strings are written raw, other values as JSON,
    // undefined and functions as source text, errors as "Name: message", and a cyclic object as
    // "[object Object]"; no arguments gives an empty line.
    const Case cases[] = {
        { R"("plain text", "ünï ✓")", "plain text ünï ✓" },
        { R"(1, 2.5, true, null)", "1 2.5 true null" },
        { R"({ a: [1, "two"] }, ["x"])", R"({"a":[1,"two"]} ["x"])" },
        { R"(undefined, () => 1)", "undefined () => 1" },
        { R"(new TypeError("shown"))", "TypeError: shown" },
        { R"((() => { const o = {}; o.o = o; return o; })())", "[object Object]" },
        { "", "" },
    };
    for (const auto& testCase : cases) {
        host.lines.clear();
        run(std::string("console.log(") + testCase.arguments + ");");
        EXPECT_THAT(host.lines, ElementsAre(testCase.line)) << testCase.arguments;
    }

    host.lines.clear();
    run(R"(console.warn("warned", 1); console.error("failed", { code: 2 });)");
    EXPECT_THAT(host.lines, ElementsAre("warned 1", R"(failed {"code":2})"));
}

TEST_F(ScriptEngineTest, EmitsValuesOfEveryJSONKind)
{
    run(R"(Runtime.addListener("Echo", "value", (body) => console.log(JSON.stringify(body)));)");
    // Each body is whole after a larger one.
    const json bodies[] = { nullptr, true, 42, -1.25, "text", "short", json::array({ 1, "x" }),
        json { { "nested", { { "deep", json::array() } } } } };
    // Each body is parsed back from the logged JSON.stringify output and compared with what was
    // sent.
    for (const auto& body : bodies)
        engine.emit("Echo", "value", body);

    ASSERT_EQ(host.lines.size(), std::size(bodies));
    for (size_t i = 0; i < std::size(bodies); ++i)
        EXPECT_EQ(json::parse(host.lines[i]), bodies[i]);
}

// A body is made as JSON.parse would make it from the body's JSON text: members are own data properties, even
// those named like an inherited property or setter; text is decoded as the bundle is; what JSON cannot hold
// is null.
TEST_F(ScriptEngineTest, EmittedBodiesAreMadeAsFromTheirJSONText)
{
    // The setter on Object.prototype logs if a body member is assigned rather than defined. The
    // listener logs the type, the JSON with NaN shown, whether the body has the plain prototype,
    // its own keys, and whether nested has the plain prototype.
    run(R"(Object.defineProperty(Object.prototype, "trap", { set() { console.log("setter ran"); } });
           Runtime.addListener("Echo", "value", (body) => console.log(typeof body, JSON.stringify(body, (_, v) => (Number.isNaN(v) ? "NaN" : v)),
               Object.getPrototypeOf(body) === Object.prototype, Object.keys(body).join(","),
               Object.getPrototypeOf(body.nested ?? {}) === Object.prototype));
           Runtime.addListener("Echo", "text", ({ text }) =>
               console.log(Array.from(text, (c) => c.codePointAt(0).toString(16)).join(" ")));)");
    // 9007199254740993 is 2^53 + 1, which no double holds, so it arrives as 9007199254740992; NaN
    // arrives as null.
    struct Case {
        std::string_view name;
        json body;
        std::string line;
    } const cases[] = {
        { "__proto__ as a member", json::parse(R"({"__proto__": {"polluted": 1}, "k": "v"})"),
            R"(object {"__proto__":{"polluted":1},"k":"v"} true __proto__,k true)" },
        { "a member named like an inherited setter", { { "trap", 1 }, { "nested", { { "trap", 2 } } } },
            R"(object {"nested":{"trap":2},"trap":1} true nested,trap true)" },
        { "numbers JSON cannot hold", { { "nan", std::nan("") }, { "big", 9007199254740993u } },
            R"(object {"big":9007199254740992,"nan":null} true big,nan true)" },
    };
    for (const auto& c : cases) {
        host.lines.clear();
        engine.emit("Echo", "value", c.body);
        EXPECT_THAT(host.lines, ElementsAre(c.line)) << c.name;
    }

    host.lines.clear();
    // The ten bytes hold a, a NUL, b, a cut-short three-byte sequence, ! and one four-byte
    // character, which the listener sees as 61 0 62 fffd 21 1f600.
    engine.emit("Echo", "text", { { "text", std::string("a\0b\xE2\x82!\xF0\x9F\x98\x80", 10) } });
    EXPECT_THAT(host.lines, ElementsAre("61 0 62 fffd 21 1f600"));
    // The __proto__ member of the first case stayed an own property and did not reach
    // Object.prototype.
    run("console.log(Object.prototype.polluted);");
    EXPECT_EQ(host.lines.back(), "undefined");
}

// The bundle is UTF-8 and is run whole: a U+0000 stays in the text, and each ill-formed sequence becomes one
// U+FFFD, as a browser decodes a script, so a stray byte neither stops the bundle nor empties it.
TEST_F(ScriptEngineTest, RunsTheWholeBundleDecodingIllFormedBytesAsReplacementCharacters)
{
    // Sources holding a NUL are built with an explicit length (53 and 26), since a string built
    // from a char pointer would stop at the NUL.
    struct Case {
        std::string_view name;
        std::string source;
        std::string line;
    } const cases[] = {
        { "a raw U+0000 in a string",
            std::string("var s = 'a\0b'; console.log(s.length, s.charCodeAt(1));", 53), "3 0" },
        { "a raw U+0000 in a comment", std::string("// \0\nconsole.log('after');", 26), "after" },
        { "a Latin-1 byte in a comment", "// caf\xE9\nconsole.log('after');", "after" },
        { "a Latin-1 byte in a string", "console.log('caf\xE9!');", "caf\xEF\xBF\xBD!" },
        { "a sequence cut short", "console.log('\xE2\x82!');", "\xEF\xBF\xBD!" },
        { "an encoded surrogate", "console.log('\xED\xA0\x80'.length);", "3" },
        { "an overlong form", "console.log('\xC0\xAF'.length);", "2" },
        { "beyond U+10FFFF", "console.log('\xF4\x90\x80\x80'.length);", "4" },
        { "four bytes, well formed", "console.log('\xF0\x9F\x98\x80'.length, '\xF0\x9F\x98\x80');",
            "2 \xF0\x9F\x98\x80" },
        { "a sequence cut short at the end", "console.log('ran'); // \xF0\x9F\x98", "ran" },
    };
    for (const auto& c : cases) {
        host.lines.clear();
        auto error = engine.evaluate(c.source, "bundle.js");
        // As in run, the message is built only on failure, when error holds one.
        EXPECT_FALSE(error) << c.name << ": " << *error;
        EXPECT_THAT(host.lines, ElementsAre(c.line)) << c.name;
    }
}

// Script strings may hold lone surrogates; they reach native code as U+FFFD, with the rest of the text.
TEST_F(ScriptEngineTest, TextWithLoneSurrogatesReachesNativeCodeWhole)
{
    run(R"(console.log("x\uD800y", "\uDC00\uD800", "\uD83D\uDE00");
           Runtime.modules.Links.open("a\uD800", { "k\uDC00": ["\uDBFF", "\\uD800", "\uD83D\uDE00"] });)");
    EXPECT_THAT(host.lines, ElementsAre("x\xEF\xBF\xBDy \xEF\xBF\xBD\xEF\xBF\xBD \xF0\x9F\x98\x80"));
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].args,
        json::parse(R"(["a\ufffd", {"k\ufffd": ["\ufffd", "\\uD800", "\ud83d\ude00"]}])"));

    // A thrown string comes back as its text alone, with no error name and no location.
    EXPECT_EQ(engine.evaluate(R"(throw "\uD800 thrown")", "bundle.js"), "\xEF\xBF\xBD thrown");
}

// An error's line is whatever number a script gave it, written as the script would write it.
TEST_F(ScriptEngineTest, AnErrorsLineIsWrittenAsTheScriptWritesIt)
{
    struct Case {
        const char* line;
        const char* written;
    } const cases[] = {
        { "NaN", "NaN" },
        { "Infinity", "Infinity" },
        { "-Infinity", "-Infinity" },
        { "1e300", "1e+300" },
        { "-0.5", "-0.5" },
        { "7", "7" },
    };
    for (const auto& c : cases) {
        // The script sets the error's line itself, and the message writes it as a script would
        // turn that number into text, e.g. 1e300 as 1e+300.
        auto error = engine.evaluate(
            std::string("{ const e = new Error('odd line'); e.line = ") + c.line + "; throw e; }",
            "bundle.js");
        EXPECT_EQ(error, std::string("Error: odd line (bundle.js:") + c.written + ")") << c.line;
    }
}

// A value passed to native code may be nested as deep as a payload may (64 levels below it); a deeper one
// never reaches the host, and the caller gets an Error.
TEST_F(ScriptEngineTest, ArgumentsNestedBeyondTheBoundAreRefusedWithAnError)
{
    // The answer is just the size of the dumped arguments; a call counts as passed if it returns
    // without throwing.
    host.answer = [](const ModuleCall& call) -> json { return call.args.dump().size(); };
    run(R"(globalThis.nested = (levels, inner) => {
               let value = inner;
               for (let i = 0; i < levels; ++i)
                   value = [value];
               return value;
           };
           globalThis.tryCall = (...args) => {
               try {
                   Runtime.modules.Push.completeDelivery(...args);
                   console.log("passed");
               } catch (error) {
                   console.log(error instanceof Error, error.message);
               }
           };)");
    // Counting every array and object inside the argument: nested(64, 1) and nested(62, {a: [1]})
    // both reach 64 levels and pass, while 65 levels fail. With a callback, the refusal also means
    // the callback never runs.
    struct Case {
        const char* arguments;
        const char* line;
    } const cases[] = {
        { R"("id", nested(64, 1))", "passed" },
        { R"("id", nested(62, {a: [1]}))", "passed" },
        { R"("id", nested(65, 1))", "true an argument is nested deeper than 64 levels" },
        { R"("id", nested(64, {a: 1}))", "true an argument is nested deeper than 64 levels" },
        { R"("id", nested(5000, []))", "true an argument is nested deeper than 64 levels" },
        { R"(nested(5000, 0), () => console.log("called back"))",
            "true an argument is nested deeper than 64 levels" },
    };
    for (const auto& c : cases) {
        host.lines.clear();
        run(std::string("tryCall(") + c.arguments + ");");
        EXPECT_THAT(host.lines, ElementsAre(c.line)) << c.arguments;
    }
    // Only the first two cases reached the host; every deeper one was refused in the engine.
    EXPECT_EQ(host.calls.size(), 2u) << "the deeper arguments never reach the host";
}

#ifndef NDEBUG
TEST(ScriptEngineDeathTest, UseFromAnotherThreadIsCaught)
{
    // The threadsafe style runs the death test in a fresh process, needed because the test body
    // starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecordingHost host;
    ScriptEngine engine { host };
    // emit from a thread other than the one that made the engine is expected to abort with a
    // message naming the script thread; the test exists only when NDEBUG is not defined.
    EXPECT_DEATH(std::thread([&] { engine.emit("Links", "url", nullptr); }).join(), "script thread");
}
#endif

}
