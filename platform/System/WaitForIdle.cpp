#include "System/WaitForIdle.h"

#include "Foundation/DispatchQueue.h"
#include "Foundation/IdlePatience.h"
#include "Foundation/NSLog.h"

#include <cstdio>

void waitForIdle()
{
    auto patience = idlePatience();
    for (const auto& busy : DispatchQueue::waitUntilAllIdle(patience)) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(patience).count());
        NSLog(busy + " has been busy for " + seconds + " s; going on without waiting for it");
    }
}
