#include "ScriptRuntime/ScriptEngine.h"

#include "Foundation/NestingDepth.h"
#include "Foundation/ThreadAssertions.h"
#include "ScriptRuntime/EngineOptions.h"
#include "ScriptRuntime/RuntimePrelude.h"
#include "ScriptRuntime/ScriptText.h"

#include <JavaScriptCore/JavaScript.h>
#include <cassert>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A buffer reused by every call on a thread keeps what a common call needs, not what the largest one did.
template <typename Buffer> void releaseIfLarge(Buffer& buffer)
{
    constexpr size_t kept = 64 * 1024;
    if (buffer.capacity() * sizeof(typename Buffer::value_type) > kept)
        Buffer().swap(buffer);
}

class ScriptString {
public:
    // The whole text, a U+0000 in it included.
    static ScriptString fromUTF8(std::string_view text)
    {
        // The engine copies the characters, so one buffer serves every conversion on the thread.
        thread_local std::vector<uint16_t> characters;
        utf16FromUTF8(text, characters);
        ScriptString string(JSStringCreateWithCharacters(characters.data(), characters.size()));
        releaseIfLarge(characters);
        return string;
    }
    // A bundle's text, which may be large: the engine reads valid UTF-8 without a U+0000 itself and keeps
    // ASCII in one byte a character, which halves what the source costs it. Other text takes the way above.
    static ScriptString fromSource(const std::string& text)
    {
        if (text.find('\0') == std::string::npos) {
            ScriptString string(JSStringCreateWithUTF8CString(text.c_str()));
            // The engine refuses ill-formed UTF-8 with an empty string.
            if (text.empty() || JSStringGetLength(string.get()))
                return string;
        }
        return fromUTF8(text);
    }
    static ScriptString adopt(JSStringRef string) { return ScriptString(string); }

    ScriptString(ScriptString&& other)
        : m_string(std::exchange(other.m_string, nullptr))
    {
    }
    ScriptString(const ScriptString&) = delete;
    ScriptString& operator=(const ScriptString&) = delete;
    ~ScriptString()
    {
        if (m_string)
            JSStringRelease(m_string);
    }

    JSStringRef get() const { return m_string; }
    std::string utf8() const
    {
        return utf8FromUTF16({ JSStringGetCharactersPtr(m_string), JSStringGetLength(m_string) });
    }

private:
    explicit ScriptString(JSStringRef string)
        : m_string(string)
    {
    }

    JSStringRef m_string;
};

// Keeps a value alive across calls: the collector only sees values on the stack or protected ones.
template <typename ValueRef> class Protected {
public:
    Protected(JSContextRef context, ValueRef value)
        : m_context(context)
        , m_value(value)
    {
        JSValueProtect(m_context, m_value);
    }
    Protected(const Protected&) = delete;
    Protected& operator=(const Protected&) = delete;
    ~Protected() { JSValueUnprotect(m_context, m_value); }

    ValueRef get() const { return m_value; }

private:
    JSContextRef m_context;
    ValueRef m_value;
};
using ProtectedObject = Protected<JSObjectRef>;

struct GlobalContextRelease {
    void operator()(JSGlobalContextRef context) const { JSGlobalContextRelease(context); }
};
using GlobalContext = std::unique_ptr<OpaqueJSContext, GlobalContextRelease>;

JSValueRef makeString(JSContextRef context, std::string_view text)
{
    return JSValueMakeString(context, ScriptString::fromUTF8(text).get());
}

JSObjectRef makeError(JSContextRef context, std::string_view message)
{
    JSValueRef argument = makeString(context, message);
    return JSObjectMakeError(context, 1, &argument, nullptr);
}

JSValueRef property(JSContextRef context, JSObjectRef object, const char* name)
{
    return JSObjectGetProperty(context, object, ScriptString::fromUTF8(name).get(), nullptr);
}

std::optional<std::string> stringForm(JSContextRef context, JSValueRef value)
{
    JSStringRef string = JSValueToStringCopy(context, value, nullptr);
    if (!string)
        return std::nullopt;
    return ScriptString::adopt(string).utf8();
}

std::string toUTF8(JSContextRef context, JSValueRef value)
{
    auto string = stringForm(context, value);
    if (!string)
        throw std::invalid_argument("a value without a string form");
    return std::move(*string);
}

// "TypeError: x is not a function (main.jsbundle:12)"; the location only when the error carries one. The
// line is any number a script set, so it is written as the script would write it.
std::string describeException(JSContextRef context, JSValueRef exception)
{
    std::string message = stringForm(context, exception).value_or("an exception without a string form");
    if (!JSValueIsObject(context, exception))
        return message;
    JSObjectRef error = JSValueToObject(context, exception, nullptr);
    JSValueRef sourceURL = property(context, error, "sourceURL");
    JSValueRef line = property(context, error, "line");
    if (sourceURL && line && JSValueIsString(context, sourceURL) && JSValueIsNumber(context, line))
        message += " (" + toUTF8(context, sourceURL) + ":" + toUTF8(context, line) + ")";
    return message;
}

// Each call into the engine takes its lock, which costs more than the engine's JSON reader saves, so a value
// crosses as JSON text rather than being built up call by call.
JSValueRef toScriptValue(JSContextRef context, const nlohmann::json& value)
{
    // Every event's body crosses here, so its text reuses one buffer on the thread.
    thread_local std::string text;
    text.clear();
    nlohmann::detail::serializer<nlohmann::json> writer(
        nlohmann::detail::output_adapter<char>(text), ' ', nlohmann::json::error_handler_t::replace);
    writer.dump(value, false, false, 0);
    JSValueRef result = JSValueMakeFromJSONString(context, ScriptString::fromUTF8(text).get());
    releaseIfLarge(text);
    return result;
}

// Every emit names its module and event, and there are few of them: each becomes a script string once. The
// names come from native code, but the cache is bounded all the same.
class NameCache {
public:
    JSValueRef get(JSContextRef context, std::string_view name)
    {
        for (const auto& [text, value] : m_names) {
            if (text == name)
                return value->get();
        }
        JSValueRef value = makeString(context, name);
        if (m_names.size() < capacity)
            m_names.emplace_back(std::string(name), std::make_unique<Protected<JSValueRef>>(context, value));
        return value;
    }

private:
    static constexpr size_t capacity = 32;
    std::vector<std::pair<std::string, std::unique_ptr<Protected<JSValueRef>>>> m_names;
};

// The arguments of a call into native code. Leaves *exception set, and answers null, when they cannot be
// written as JSON (a cycle, a BigInt); throws when one is nested deeper than native code follows.
nlohmann::json argumentsToJSON(JSContextRef context, JSValueRef arguments, JSValueRef* exception)
{
    JSStringRef text = JSValueCreateJSONString(context, arguments, 0, exception);
    if (!text)
        return nullptr;
    // The arguments' own array is one level more than any argument.
    auto refuseDeepNesting = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > maximumNestingDepth + 1)
            throw std::length_error(
                "an argument is nested deeper than " + std::to_string(maximumNestingDepth) + " levels");
        return true;
    };
    return nlohmann::json::parse(
        withLoneSurrogateEscapesReplaced(ScriptString::adopt(text).utf8()), refuseDeepNesting);
}

}

class ScriptEngine::Context {
public:
    explicit Context(Host&);

    std::thread::id engineThread() const { return m_engineThread; }

    std::optional<std::string> evaluate(const std::string& source, std::string_view sourceURL);
    std::optional<std::string> runApplication(std::string_view component, const nlohmann::json& parameters);
    bool emit(std::string_view module, std::string_view event, const nlohmann::json& body);
    void invokeCallback(uint64_t callbackId, const nlohmann::json& value);

private:
    using Arguments = std::span<const JSValueRef>;
    using Native = JSValueRef (Context::*)(JSContextRef, Arguments, JSValueRef* exception);

    template <Native native>
    static JSValueRef callNative(JSContextRef, JSObjectRef function, JSObjectRef thisObject,
        size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
    JSValueRef consoleLine(JSContextRef, Arguments, JSValueRef* exception);
    JSValueRef startListening(JSContextRef, Arguments, JSValueRef* exception);
    JSValueRef stopListening(JSContextRef, Arguments, JSValueRef* exception);
    JSValueRef callModule(JSContextRef, Arguments, JSValueRef* exception);
    JSValueRef reportScriptError(JSContextRef, Arguments, JSValueRef* exception);

    // The prelude's functions that the native side calls into.
    struct EntryPoints {
        ProtectedObject runApplication;
        ProtectedObject emit;
        ProtectedObject invokeCallback;
    };
    EntryPoints installRuntime();
    // Answers the message of an exception; the function's result goes to `result` when one is asked for.
    std::optional<std::string> call(const ProtectedObject& function,
        std::initializer_list<JSValueRef> arguments, JSValueRef* result = nullptr);

    Host& m_host;
    std::thread::id const m_engineThread { std::this_thread::get_id() };
    const GlobalContext m_context { JSGlobalContextCreate(nullptr) };
    const EntryPoints m_entryPoints { installRuntime() };
    NameCache m_names;
};

ScriptEngine::Context::Context(Host& host)
    : m_host(host)
{
}

// A C++ exception must not unwind through the engine's frames: the Host's exceptions become script Errors.
template <ScriptEngine::Context::Native native>
JSValueRef ScriptEngine::Context::callNative(JSContextRef context, JSObjectRef, JSObjectRef thisObject,
    size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception)
{
    auto* self = static_cast<Context*>(JSObjectGetPrivate(thisObject));
    assert(self && "the prelude calls native functions only as methods of the native object");
    try {
        return (self->*native)(context, Arguments(arguments, argumentCount), exception);
    } catch (const std::exception& error) {
        *exception = makeError(context, error.what());
    } catch (...) {
        *exception = makeError(context, "the host threw an exception that is not a std::exception");
    }
    return JSValueMakeUndefined(context);
}

JSValueRef ScriptEngine::Context::consoleLine(JSContextRef context, Arguments arguments, JSValueRef*)
{
    m_host.consoleLine(toUTF8(context, arguments[0]));
    return JSValueMakeUndefined(context);
}

JSValueRef ScriptEngine::Context::startListening(JSContextRef context, Arguments arguments, JSValueRef*)
{
    m_host.startListening(toUTF8(context, arguments[0]));
    return JSValueMakeUndefined(context);
}

JSValueRef ScriptEngine::Context::stopListening(JSContextRef context, Arguments arguments, JSValueRef*)
{
    m_host.stopListening(toUTF8(context, arguments[0]));
    return JSValueMakeUndefined(context);
}

// callModule(module, method, args[, callbackId]): the prelude has already taken a trailing callback out.
JSValueRef ScriptEngine::Context::callModule(JSContextRef context, Arguments arguments, JSValueRef* exception)
{
    const auto module = toUTF8(context, arguments[0]);
    const auto method = toUTF8(context, arguments[1]);
    const auto args = argumentsToJSON(context, arguments[2], exception);
    if (*exception)
        return JSValueMakeUndefined(context);
    std::optional<uint64_t> callbackId;
    if (arguments.size() > 3)
        callbackId = static_cast<uint64_t>(JSValueToNumber(context, arguments[3], nullptr));
    return toScriptValue(context, m_host.callModule(module, method, args, callbackId));
}

JSValueRef ScriptEngine::Context::reportScriptError(JSContextRef context, Arguments arguments, JSValueRef*)
{
    m_host.reportScriptError(describeException(context, arguments[0]));
    return JSValueMakeUndefined(context);
}

ScriptEngine::Context::EntryPoints ScriptEngine::Context::installRuntime()
{
    static const JSStaticFunction nativeFunctions[] = {
        { "consoleLine", callNative<&Context::consoleLine>, kJSPropertyAttributeReadOnly },
        { "startListening", callNative<&Context::startListening>, kJSPropertyAttributeReadOnly },
        { "stopListening", callNative<&Context::stopListening>, kJSPropertyAttributeReadOnly },
        { "callModule", callNative<&Context::callModule>, kJSPropertyAttributeReadOnly },
        { "reportScriptError", callNative<&Context::reportScriptError>, kJSPropertyAttributeReadOnly },
        { nullptr, nullptr, 0 },
    };
    auto* context = m_context.get();
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "Native";
    definition.staticFunctions = nativeFunctions;
    JSClassRef nativeClass = JSClassCreate(&definition);
    JSValueRef native = JSObjectMake(context, nativeClass, this);
    JSClassRelease(nativeClass);

    JSValueRef exception = nullptr;
    JSValueRef prelude = JSEvaluateScript(
        context, ScriptString::fromUTF8(runtimePrelude).get(), nullptr, nullptr, 1, &exception);
    JSValueRef entryPoints = nullptr;
    if (!exception) {
        JSObjectRef installer = JSValueToObject(context, prelude, nullptr);
        entryPoints = JSObjectCallAsFunction(context, installer, nullptr, 1, &native, &exception);
    }
    if (exception)
        throw std::logic_error(
            "the script runtime's prelude failed: " + describeException(context, exception));

    auto entryPoint = [&](const char* name) {
        JSValueRef function = property(context, JSValueToObject(context, entryPoints, nullptr), name);
        return ProtectedObject(context, JSValueToObject(context, function, nullptr));
    };
    return EntryPoints { entryPoint("runApplication"), entryPoint("emit"), entryPoint("invokeCallback") };
}

std::optional<std::string> ScriptEngine::Context::call(
    const ProtectedObject& function, std::initializer_list<JSValueRef> arguments, JSValueRef* result)
{
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectCallAsFunction(
        m_context.get(), function.get(), nullptr, arguments.size(), std::data(arguments), &exception);
    if (result)
        *result = value;
    if (exception)
        return describeException(m_context.get(), exception);
    return std::nullopt;
}

std::optional<std::string> ScriptEngine::Context::evaluate(
    const std::string& source, std::string_view sourceURL)
{
    JSValueRef exception = nullptr;
    JSEvaluateScript(m_context.get(), ScriptString::fromSource(source).get(), nullptr,
        ScriptString::fromUTF8(sourceURL).get(), 1, &exception);
    if (exception)
        return describeException(m_context.get(), exception);
    return std::nullopt;
}

std::optional<std::string> ScriptEngine::Context::runApplication(
    std::string_view component, const nlohmann::json& parameters)
{
    auto* context = m_context.get();
    return call(
        m_entryPoints.runApplication, { makeString(context, component), toScriptValue(context, parameters) });
}

bool ScriptEngine::Context::emit(std::string_view module, std::string_view event, const nlohmann::json& body)
{
    auto* context = m_context.get();
    JSValueRef heard = nullptr;
    auto error = call(m_entryPoints.emit,
        { m_names.get(context, module), m_names.get(context, event), toScriptValue(context, body) }, &heard);
    if (error) {
        m_host.reportScriptError(std::move(*error));
        return false;
    }
    return JSValueToBoolean(context, heard);
}

void ScriptEngine::Context::invokeCallback(uint64_t callbackId, const nlohmann::json& value)
{
    auto* context = m_context.get();
    auto error = call(m_entryPoints.invokeCallback,
        { JSValueMakeNumber(context, static_cast<double>(callbackId)), toScriptValue(context, value) });
    if (error)
        m_host.reportScriptError(std::move(*error));
}

ScriptEngine::ScriptEngine(Host& host)
    : m_context((applyEngineOptions(), std::make_unique<Context>(host)))
{
}

ScriptEngine::~ScriptEngine()
{
    ASSERT_ON_THREAD(m_context->engineThread(), "the script thread that made the engine");
}

std::optional<std::string> ScriptEngine::evaluate(const std::string& source, std::string_view sourceURL)
{
    ASSERT_ON_THREAD(m_context->engineThread(), "the script thread that made the engine");
    return m_context->evaluate(source, sourceURL);
}

std::optional<std::string> ScriptEngine::runApplication(
    std::string_view component, const nlohmann::json& parameters)
{
    ASSERT_ON_THREAD(m_context->engineThread(), "the script thread that made the engine");
    return m_context->runApplication(component, parameters);
}

bool ScriptEngine::emit(std::string_view module, std::string_view event, const nlohmann::json& body)
{
    ASSERT_ON_THREAD(m_context->engineThread(), "the script thread that made the engine");
    return m_context->emit(module, event, body);
}

void ScriptEngine::invokeCallback(uint64_t callbackId, const nlohmann::json& value)
{
    ASSERT_ON_THREAD(m_context->engineThread(), "the script thread that made the engine");
    m_context->invokeCallback(callbackId, value);
}
