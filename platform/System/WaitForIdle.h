#pragma once

#include <cstddef>

// Waits until the main queue and the script thread have no work, or until
// none of it has moved for the idle patience; then reports each thread still
// busy on the system log, and returns.
void waitForIdle();

// Waits while the process holds `bound` or more tasks, until half of them
// have run, until the end of the app has begun, or until none has moved for
// the idle patience; reports the last once on the system log, and does not
// wait again until work moves.
void waitForRoomInQueues(size_t bound);
