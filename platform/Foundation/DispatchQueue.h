#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

// A serial queue: tasks run one at a time, in the order posted, on the
// queue's one thread. The main queue runs on the main thread inside the
// application loop; other queues own a thread of their own.
class DispatchQueue {
public:
    using Task = std::function<void()>;

    static DispatchQueue& main();
    static std::unique_ptr<DispatchQueue> createWithThread(std::string label);
    // A queue with its own thread runs what was posted so far, then stops it.
    ~DispatchQueue();
    // The same for a queue that lives on, waiting at most `patience`; answers
    // whether its thread has ended. Once it has, what is posted is dropped.
    bool stopThread(std::chrono::milliseconds patience);

    const std::string& label() const { return m_label; }
    bool isCurrent() const;
    void async(Task);

    // Runs tasks on the calling thread until stop(): the main loop.
    void run();
    void stop();
    // Runs this queue's tasks on the calling thread until no queue in the
    // process has work left, for a test that stands in for the main loop.
    void runUntilAllIdleForTesting();

    // Blocks until no queue in the process has a task waiting or running, or
    // until no task anywhere has finished for `patience`. Answers the labels
    // of the queues still busy then: none when all is idle.
    static std::vector<std::string> waitUntilAllIdle(std::chrono::milliseconds patience);

    // Blocks while the process holds `bound` or more outstanding tasks, until
    // they are down to half of it, until `stop` is requested, or until no task
    // anywhere has finished for `patience`. Answers false only in the last
    // case, and at once while nothing has finished since a wait last did so.
    static bool waitForRoom(size_t bound, std::chrono::milliseconds patience, std::stop_token stop);

private:
    explicit DispatchQueue(std::string label);
    static void notifyWaiters();
    void endThread();
    void runNextTask(std::unique_lock<std::mutex>&);
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_label;
};
