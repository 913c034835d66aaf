#include "ScriptRuntime/ScriptThread.h"

#include "Foundation/NSLog.h"
#include "Foundation/ThreadAssertions.h"

#include <fstream>
#include <sstream>

static std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

ScriptThread::ScriptThread(ScriptEngine::Host& host)
    : m_host(host)
    , m_queue(DispatchQueue::createWithThread("the script thread"))
{
}

ScriptThread::~ScriptThread()
{
    ASSERT_MAIN_THREAD();
    m_queue->async([this] { m_engine.reset(); });
    m_queue.reset();
}

void ScriptThread::toMainThread(std::function<void()> task)
{
    DispatchQueue::main().async(std::move(task));
}

void ScriptThread::load(RefPtr<NSURL> url, std::function<void(std::string)> fail)
{
    ASSERT_MAIN_THREAD();
    m_queue->async([this, url = std::move(url), fail = std::move(fail)] {
        m_engine.reset();
        auto failure = [&]() -> std::optional<std::string> {
            if (!url)
                return "no script URL was provided, so there is no script to run";
            auto source = url->isFileURL() ? readFile(url->path()) : std::nullopt;
            if (!source)
                return "could not read the script bundle at " + url->absoluteString();
            m_engine = std::make_unique<ScriptEngine>(m_host);
            if (auto error = m_engine->evaluate(*source, url->absoluteString()))
                return "the script bundle failed to run: " + *error;
            return std::nullopt;
        }();
        if (failure) {
            m_engine.reset();
            toMainThread([fail, message = *failure] { fail(message); });
        }
    });
}

void ScriptThread::runApplication(std::string component, nlohmann::json parameters)
{
    ASSERT_MAIN_THREAD();
    m_queue->async([this, component = std::move(component), parameters = std::move(parameters)] {
        if (!m_engine)
            return;
        if (auto error = m_engine->runApplication(component, parameters))
            NSLog("Script error: " + *error);
    });
}

void ScriptThread::emit(
    std::string module, std::string event, nlohmann::json body, std::function<void()> whenUnheard)
{
    ASSERT_MAIN_THREAD();
    m_queue->async([this, module = std::move(module), event = std::move(event), body = std::move(body),
                       whenUnheard = std::move(whenUnheard)]() mutable {
        bool heard = m_engine && m_engine->emit(module, event, body);
        if (!heard && whenUnheard)
            toMainThread(std::move(whenUnheard));
    });
}

void ScriptThread::invokeCallback(uint64_t callbackId, nlohmann::json value)
{
    m_queue->async([this, callbackId, value = std::move(value)] {
        if (m_engine)
            m_engine->invokeCallback(callbackId, value);
    });
}

bool ScriptThread::stop(std::chrono::milliseconds patience)
{
    ASSERT_MAIN_THREAD();
    m_queue->async([this] { m_engine.reset(); });
    return m_queue->stopThread(patience);
}
