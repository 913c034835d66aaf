/*
 * Runs the script engine on a queue with its own thread. Each public method only queues a task, so
 * the engine is made, used and destroyed by queued tasks in the order the calls were made. A load
 * drops any earlier engine, reads the bundle file and evaluates it. When any step fails, the
 * engine is dropped, so later requests find none and do nothing. Results go back through
 * toMainThread.
 */
#include "ScriptRuntime/ScriptThread.h"

#include "Foundation/NSLog.h"
#include "Foundation/ThreadAssertions.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A regular file goes into one buffer of its size, with no copy on the way, as a bundle may be large;
// anything else that reads as a file is read to its end. A file that cannot be read, a folder say, has no
// text.
static std::optional<std::string> readFile(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor out of any program started later with exec.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat status;
    // Only a regular file's size is trusted as the length to read; a pipe or device starts with an
    // empty buffer and grows.
    const bool sized = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    std::string contents(sized ? static_cast<size_t>(status.st_size) : 0, '\0');
    size_t done = 0;
    bool failed = false;
    while (!failed) {
        if (done == contents.size()) {
            if (sized)
                break;
            // The buffer for an unsized input doubles from 64 KiB: 0, then 65536, then 131072
            // bytes.
            contents.resize(std::max<size_t>(2 * contents.size(), 64 * 1024));
        }
        // A read may return fewer bytes than asked, so the loop goes on until it returns 0 or the
        // buffer of a regular file is full.
        const ssize_t count = ::read(file, contents.data() + done, contents.size() - done);
        if (count == 0)
            break;
        if (count > 0)
            done += static_cast<size_t>(count);
        else
            failed = errno != EINTR;
    }
    ::close(file);
    if (failed)
        return std::nullopt;
    // Trims the unused part of a grown buffer, or of a regular file that shrank after fstat.
    contents.resize(done);
    return contents;
}

ScriptThread::ScriptThread(ScriptEngine::Host& host)
    : m_host(host)
    , m_queue(DispatchQueue::createWithThread("the script thread"))
{
}

ScriptThread::~ScriptThread()
{
    ASSERT_MAIN_THREAD();
    // The release is queued before the queue is dropped, so the engine is destroyed on the script
    // thread.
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
        // The earlier engine goes first, so a failed load leaves no engine at all.
        m_engine.reset();
        auto failure = [&]() -> std::optional<std::string> {
            if (!url)
                return "no script URL was provided, so there is no script to run";
            // Only a file URL is read; any other URL gives the "could not read" reason.
            auto source = url->isFileURL() ? readFile(url->path()) : std::nullopt;
            if (!source)
                return "could not read the script bundle at " + url->absoluteString();
            m_engine = std::make_unique<ScriptEngine>(m_host);
            if (auto error = m_engine->evaluate(*source, url->absoluteString()))
                return "the script bundle failed to run: " + *error;
            return std::nullopt;
        }();
        if (failure) {
            // An engine whose bundle threw is not kept, so runApplication, emit and invokeCallback
            // find no engine and return.
            m_engine.reset();
            toMainThread([fail, message = *failure] { fail(message); });
        }
    });
}

void ScriptThread::runApplication(std::string component, nlohmann::json parameters)
{
    ASSERT_MAIN_THREAD();
    m_queue->async([this, component = std::move(component), parameters = std::move(parameters)] {
        // With no engine, the request is dropped without a message.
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
        // No engine counts as no listener, so `whenUnheard` still runs on the main thread.
        bool heard = m_engine && m_engine->emit(module, event, body);
        if (!heard && whenUnheard)
            toMainThread(std::move(whenUnheard));
    });
}

void ScriptThread::invokeCallback(uint64_t callbackId, nlohmann::json value)
{
    // Queued even when called on the script thread, so the callback runs after the current task
    // rather than inside it.
    m_queue->async([this, callbackId, value = std::move(value)] {
        if (m_engine)
            m_engine->invokeCallback(callbackId, value);
    });
}

bool ScriptThread::stop(std::chrono::milliseconds patience)
{
    ASSERT_MAIN_THREAD();
    // Queued before the stop, so if the thread ends within `patience`, the engine is destroyed
    // there.
    m_queue->async([this] { m_engine.reset(); });
    return m_queue->stopThread(patience);
}
