#pragma once

// Waits until the main queue and the script thread have no work, or until
// none of it has moved for the idle patience; then reports each thread still
// busy on the system log, and returns.
void waitForIdle();
