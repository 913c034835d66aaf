#include "Foundation/DispatchQueue.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

// One lock for every queue: it guards the queues and the process-wide count
// of outstanding work, so that "nothing left anywhere" is one consistent read.
// They are never destroyed: a queue's thread may still wait on them while the
// process exits.
static std::mutex& s_lock = *new std::mutex;
static std::condition_variable& s_allIdle = *new std::condition_variable;
static size_t s_outstanding = 0;

static const std::thread::id s_mainThread = std::this_thread::get_id();
static thread_local const DispatchQueue* t_currentQueue = nullptr;

struct DispatchQueue::State {
    // Wakes only this queue's thread: a post or a stop for another queue leaves it asleep.
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping { false };
    std::thread thread;
};

DispatchQueue::DispatchQueue(std::string label)
    : m_state(std::make_unique<State>())
    , m_label(std::move(label))
{
}

DispatchQueue& DispatchQueue::main()
{
    static auto* queue = new DispatchQueue("the main queue");
    return *queue;
}

std::unique_ptr<DispatchQueue> DispatchQueue::createWithThread(std::string label)
{
    std::unique_ptr<DispatchQueue> queue(new DispatchQueue(std::move(label)));
    queue->m_state->thread = std::thread([queue = queue.get()] { queue->run(); });
    return queue;
}

DispatchQueue::~DispatchQueue()
{
    if (!m_state->thread.joinable())
        return;
    // What was posted before now still runs, on the queue's own thread.
    async([this] {
        std::scoped_lock locker(s_lock);
        m_state->stopping = true;
    });
    m_state->thread.join();
    std::scoped_lock locker(s_lock);
    s_outstanding -= m_state->tasks.size();
    m_state->tasks.clear();
    notifyIfAllIdle();
}

bool DispatchQueue::isCurrent() const
{
    return t_currentQueue == this || (this == &main() && isMainThread());
}

void DispatchQueue::async(Task task)
{
    std::scoped_lock locker(s_lock);
    m_state->tasks.push_back(std::move(task));
    ++s_outstanding;
    m_state->wake.notify_one();
}

// Called with s_lock held. The main queue hears of it too, for runUntilAllIdle.
void DispatchQueue::notifyIfAllIdle()
{
    if (s_outstanding)
        return;
    s_allIdle.notify_all();
    main().m_state->wake.notify_all();
}

// Runs the first task without the lock, then counts it done.
void DispatchQueue::runNextTask(std::unique_lock<std::mutex>& locker)
{
    auto task = std::move(m_state->tasks.front());
    m_state->tasks.pop_front();
    locker.unlock();
    task();
    task = nullptr;
    locker.lock();
    --s_outstanding;
    notifyIfAllIdle();
}

void DispatchQueue::run()
{
    t_currentQueue = this;
    std::unique_lock locker(s_lock);
    while (true) {
        m_state->wake.wait(locker, [&] { return m_state->stopping || !m_state->tasks.empty(); });
        if (m_state->stopping)
            break;
        runNextTask(locker);
    }
    m_state->stopping = false;
    t_currentQueue = nullptr;
}

void DispatchQueue::stop()
{
    std::scoped_lock locker(s_lock);
    m_state->stopping = true;
    m_state->wake.notify_all();
}

void DispatchQueue::runUntilAllIdle()
{
    std::unique_lock locker(s_lock);
    while (true) {
        m_state->wake.wait(locker, [&] { return !m_state->tasks.empty() || !s_outstanding; });
        if (m_state->tasks.empty())
            return;
        runNextTask(locker);
    }
}

void DispatchQueue::waitUntilAllIdle()
{
    std::unique_lock locker(s_lock);
    s_allIdle.wait(locker, [] { return !s_outstanding; });
}

bool isMainThread()
{
    return std::this_thread::get_id() == s_mainThread;
}

#ifndef NDEBUG
void reportWrongThread(const char* function, const char* expected)
{
    std::fprintf(stderr, "%s was called off %s\n", function, expected);
    std::abort();
}
#endif
