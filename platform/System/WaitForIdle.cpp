/*
 * Waits on the dispatch queues for a bounded time, set by the idle patience. When patience runs
 * out, it logs what was still busy and goes on. requestTermination uses waitForIdle before ending,
 * and the feed's thread uses waitForRoomInQueues to hold back while too many tasks are queued.
 */
#include "System/WaitForIdle.h"

#include "Foundation/DispatchQueue.h"
#include "Foundation/IdlePatience.h"
#include "Foundation/NSLog.h"
#include "System/Termination.h"

#include <cstdio>
#include <string>
#include <utility>

static std::string inSeconds(std::chrono::milliseconds patience)
{
    char seconds[32];
    // %g drops trailing zeros: 2500 ms becomes "2.5".
    std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(patience).count());
    return seconds;
}

void waitForIdle()
{
    auto patience = idlePatience();
    // One line is logged for each thread still busy when patience ran out.
    for (const auto& busy : DispatchQueue::waitUntilAllIdle(patience))
        NSLog(busy + " has been busy for " + inSeconds(patience) + " s; going on without waiting for it");
}

void waitForRoomInQueues(size_t bound)
{
    // Only the feed's thread waits for room: one report for each time work stops moving.
    static bool reported = false;
    auto patience = idlePatience();
    // true means there is room. A timeout or a termination stop gives false and falls through to
    // the report.
    if (DispatchQueue::waitForRoom(bound, patience, terminationStopToken())) {
        reported = false;
        return;
    }
    if (!std::exchange(reported, true))
        NSLog("event feed: " + std::to_string(bound) + " tasks are waiting and none has finished for "
            + inSeconds(patience) + " s; going on without waiting for them");
}
