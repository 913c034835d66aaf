#pragma once

#include <mutex>
#include <stop_token>

// The app ends once and in order, whoever asks first: the feed's `terminate`
// line, the end of the feed, SIGTERM or SIGINT. The end waits until idle,
// then terminates the application on the main thread.
void requestTermination();

// Stopped once the end has begun: a wait that the end makes pointless gives way to it.
std::stop_token terminationStopToken();

// Held while a feed line is handled, so that the end begins between two feed
// lines, never inside one; holds nothing once the end has begun.
std::unique_lock<std::mutex> feedLineGateUnlessEnding();

// Runs `handleLine` unless the end has begun. Answers whether it ran.
template <typename HandleLine> bool handleFeedLineUnlessEnding(HandleLine&& handleLine)
{
    auto gate = feedLineGateUnlessEnding();
    if (!gate.owns_lock())
        return false;
    handleLine();
    return true;
}

// From now on SIGTERM and SIGINT request the end, on a thread of their own.
// Call it before any other thread starts: the threads started later inherit
// the signals blocked, so none is ever handled inside a signal handler.
void handleTerminationSignals();
