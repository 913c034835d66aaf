#include "Foundation/DispatchQueue.h"

#include "Foundation/StandardOutput.h"
#include "Foundation/ThreadAssertions.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// One lock for every queue: it guards the queues and the process-wide count
// of outstanding work, so that "nothing left anywhere" is one consistent read.
// They are never destroyed: a queue's thread may still wait on them while the
// process exits.
static std::mutex& s_lock = *new std::mutex;
static std::condition_variable& s_allIdle = *new std::condition_variable;
static size_t s_outstanding = 0;
// Counts every task that has finished: a wait for idleness sees by it whether
// anything still moves.
static size_t s_finished = 0;
// A wait for room wants to hear when the count falls below this; 0 when none waits.
static size_t s_roomBelow = 0;
static std::condition_variable_any& s_roomMade = *new std::condition_variable_any;
// What s_finished read when a wait for room last gave up.
static std::optional<size_t> s_finishedWhenRoomWaitGaveUp;
// Whether the main queue runs in runUntilAllIdleForTesting, which must hear when all is idle; the main loop
// need not, and waking it for nothing costs a thread switch at the end of every event.
static bool s_mainDrainsUntilIdle = false;
// The queues that own a thread, for naming the busy ones.
static std::vector<const DispatchQueue*>& s_threadQueues = *new std::vector<const DispatchQueue*>;

static thread_local const DispatchQueue* t_currentQueue = nullptr;

struct DispatchQueue::State {
    // Wakes only this queue's thread: a post or a stop for another queue leaves it asleep.
    std::condition_variable wake;
    // Tells stopThread() that the thread has left its loop.
    std::condition_variable threadEnded;
    std::deque<Task> tasks;
    bool running { false };
    bool stopping { false };
    bool ended { false };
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
    {
        std::scoped_lock locker(s_lock);
        s_threadQueues.push_back(queue.get());
    }
    queue->m_state->thread = std::thread([queue = queue.get()] {
        queue->run();
        queue->endThread();
    });
    return queue;
}

DispatchQueue::~DispatchQueue()
{
    if (m_state->thread.joinable()) {
        // What was posted before now still runs, on the queue's own thread.
        async([this] {
            std::scoped_lock locker(s_lock);
            m_state->stopping = true;
        });
        m_state->thread.join();
    }
    std::scoped_lock locker(s_lock);
    std::erase(s_threadQueues, this);
}

bool DispatchQueue::stopThread(std::chrono::milliseconds patience)
{
    async([this] {
        std::scoped_lock locker(s_lock);
        m_state->stopping = true;
    });
    {
        std::unique_lock locker(s_lock);
        if (!m_state->threadEnded.wait_for(locker, patience, [&] { return m_state->ended; }))
            return false;
    }
    if (m_state->thread.joinable())
        m_state->thread.join();
    return true;
}

// On the queue's thread, after its loop: what was posted too late is dropped.
void DispatchQueue::endThread()
{
    std::scoped_lock locker(s_lock);
    m_state->ended = true;
    s_outstanding -= m_state->tasks.size();
    m_state->tasks.clear();
    notifyWaiters();
    m_state->threadEnded.notify_all();
}

bool DispatchQueue::isCurrent() const
{
    return t_currentQueue == this || (this == &main() && isMainThread());
}

void DispatchQueue::async(Task task)
{
    {
        std::scoped_lock locker(s_lock);
        if (m_state->ended)
            return;
        m_state->tasks.push_back(std::move(task));
        ++s_outstanding;
    }
    // Woken once the lock is free, so that the queue's thread does not wake only to wait for it.
    m_state->wake.notify_one();
}

// Called with s_lock held, when the count has gone down.
void DispatchQueue::notifyWaiters()
{
    if (s_outstanding < s_roomBelow)
        s_roomMade.notify_all();
    if (s_outstanding)
        return;
    s_allIdle.notify_all();
    if (s_mainDrainsUntilIdle)
        main().m_state->wake.notify_all();
}

// Runs the first task without the lock, then counts it done. A queue that
// has run out of work writes the lines its thread holds first, so that what
// reads as idle has its output written.
void DispatchQueue::runNextTask(std::unique_lock<std::mutex>& locker)
{
    auto task = std::move(m_state->tasks.front());
    m_state->tasks.pop_front();
    m_state->running = true;
    locker.unlock();
    task();
    task = nullptr;
    locker.lock();
    if (m_state->tasks.empty()) {
        locker.unlock();
        StandardOutput::flush();
        locker.lock();
    }
    m_state->running = false;
    ++s_finished;
    --s_outstanding;
    notifyWaiters();
}

void DispatchQueue::run()
{
    t_currentQueue = this;
    StandardOutput::HeldLines heldLines;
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

void DispatchQueue::runUntilAllIdleForTesting()
{
    std::unique_lock locker(s_lock);
    s_mainDrainsUntilIdle = true;
    while (true) {
        m_state->wake.wait(locker, [&] { return !m_state->tasks.empty() || !s_outstanding; });
        if (m_state->tasks.empty())
            break;
        runNextTask(locker);
    }
    s_mainDrainsUntilIdle = false;
}

std::vector<std::string> DispatchQueue::waitUntilAllIdle(std::chrono::milliseconds patience)
{
    auto& mainQueue = main();
    std::unique_lock locker(s_lock);
    while (s_outstanding) {
        auto finishedBefore = s_finished;
        s_allIdle.wait_for(locker, patience, [] { return !s_outstanding; });
        if (s_outstanding && s_finished == finishedBefore)
            break;
    }
    std::vector<std::string> busy;
    auto isBusy
        = [](const DispatchQueue& queue) { return queue.m_state->running || !queue.m_state->tasks.empty(); };
    if (isBusy(mainQueue))
        busy.push_back(mainQueue.m_label);
    for (const auto* queue : s_threadQueues) {
        if (isBusy(*queue))
            busy.push_back(queue->m_label);
    }
    return busy;
}

bool DispatchQueue::waitForRoom(size_t bound, std::chrono::milliseconds patience, std::stop_token stop)
{
    std::unique_lock locker(s_lock);
    if (s_outstanding < bound)
        return true;
    if (s_finished == s_finishedWhenRoomWaitGaveUp)
        return false;
    // Waiting for half of the bound, not for one free place, wakes the waiter
    // once for many tasks rather than once for each.
    s_roomBelow = bound / 2 + 1;
    auto hasRoom = [] { return s_outstanding < s_roomBelow; };
    bool moving = true;
    while (!hasRoom() && !stop.stop_requested()) {
        auto finishedBefore = s_finished;
        if (s_roomMade.wait_for(locker, stop, patience, hasRoom) || s_finished != finishedBefore)
            continue;
        if (!stop.stop_requested()) {
            s_finishedWhenRoomWaitGaveUp = finishedBefore;
            moving = false;
        }
        break;
    }
    s_roomBelow = 0;
    return moving;
}
