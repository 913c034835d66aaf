#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// How long the process waits on a thread that makes no progress before it
// reports the thread as busy and goes on: TOLMAREN_IDLE_WAIT seconds, 5 when
// it is not set. A value that is not a number of seconds from 0.01 to 3600 is
// reported once and the default is used.
std::chrono::milliseconds idlePatience();

// Reads a setting's text as that wait; nothing when it is not one.
std::optional<std::chrono::milliseconds> readIdlePatience(std::string_view seconds);
