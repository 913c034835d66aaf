/*
 * Ends the app once, whoever asks first. The first caller sets s_ending under the gate, stops the
 * token so that pending waits give way, waits until idle, and then queues terminateApplication on
 * the main queue. Feed lines hold the same mutex, so the end cannot begin while a line is being
 * handled.
 */
#include "System/Termination.h"

#include "Foundation/DispatchQueue.h"
#include "System/SystemEvents.h"
#include "System/WaitForIdle.h"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

// Never destroyed: the feed's thread may still be waiting for input while the process exits.
static std::mutex& s_gate = *new std::mutex;
static bool s_ending = false;
static std::stop_source& s_endHasBegun = *new std::stop_source;

void requestTermination()
{
    {
        std::scoped_lock locker(s_gate);
        // exchange returns the previous flag, so every caller after the first returns here.
        if (std::exchange(s_ending, true))
            return;
    }
    // The stop is requested after the gate is released, so code woken by the token can take the
    // gate, which now locks nothing.
    s_endHasBegun.request_stop();
    waitForIdle();
    DispatchQueue::main().async(terminateApplication);
}

std::stop_token terminationStopToken()
{
    return s_endHasBegun.get_token();
}

std::unique_lock<std::mutex> feedLineGateUnlessEnding()
{
    std::unique_lock gate(s_gate);
    // Once ending, the lock is released before it is returned, so the caller can see it owns
    // nothing and skip the line.
    if (s_ending)
        gate.unlock();
    return gate;
}

void handleTerminationSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocking in the calling thread is inherited by threads created later, so the signals reach
    // only sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        // Every signal received calls requestTermination, which ignores all but the first request.
        while (sigwait(&signals, &received) == 0)
            requestTermination();
    }).detach();
}
