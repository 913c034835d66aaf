#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

// One line of the event feed, read: an event to deliver on the main thread,
// a wait for idleness, the end of the app, or the reason the line is refused.
struct FeedLine {
    enum class Kind {
        Event,
        Idle,
        Terminate,
        Refused,
    };
    Kind kind;
    std::function<void()> deliver;
    std::string reason;
};

FeedLine readFeedLine(std::string_view line);

// The most tasks the process holds before the feed waits to read on: a burst
// of events waits in the feed, not in memory.
inline constexpr size_t maximumOutstandingTasks = 1024;

// Reads the feed line by line, posting each event to the main queue in
// order, until `terminate` or the end of input, which both end the app after
// everything before them (see Termination.h). Returns at once when the end
// was asked for by a signal. A refused line is reported on the system log
// with its number. Before each line it waits for room (see WaitForIdle.h).
void runEventFeed(std::istream& input);
