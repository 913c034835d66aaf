/*
 * Turns a line-based text feed into work for the app. FeedLineReader splits the input into
 * numbered lines, and readFeedLine classifies each line from its JSON "type". runEventFeed then
 * acts on each line in order: it posts an event to the main queue, blocks until idle, stops, or
 * logs the refusal. The feed is throttled by waiting for queue room before each line.
 */
#include "System/EventFeed.h"

#include "Foundation/DispatchQueue.h"
#include "Foundation/NSLog.h"
#include "System/FeedFields.h"
#include "System/FeedJSON.h"
#include "System/FeedLineReader.h"
#include "System/SystemEvents.h"
#include "System/Termination.h"
#include "System/WaitForIdle.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

FeedLine readFeedLine(std::string_view line)
{
    // A zero byte gets a reason of its own: no JSON text holds one.
    if (line.find('\0') != std::string_view::npos)
        return { FeedLine::Kind::Refused, {}, "holds a zero byte, which JSON text cannot" };
    auto read = readFeedJSON(line);
    if (!read)
        return { FeedLine::Kind::Refused, {}, "not valid JSON" };
    const auto& event = *read;
    if (!event.is_object())
        return { FeedLine::Kind::Refused, {}, "not a JSON object" };
    // A FeedFieldError thrown while reading "type" or while building the delivery becomes the
    // refusal reason.
    try {
        auto type = requireField(event, "type", Json::value_t::string).get<std::string>();
        if (type == "idle")
            return { FeedLine::Kind::Idle, {}, {} };
        if (type == "terminate")
            return { FeedLine::Kind::Terminate, {}, {} };
        // Every type other than "idle" and "terminate" goes to systemEventDelivery; an empty
        // result means an unknown type.
        auto delivery = systemEventDelivery(type, event);
        if (!delivery)
            return { FeedLine::Kind::Refused, {}, "unknown type '" + type + "'" };
        return { FeedLine::Kind::Event, std::move(delivery), {} };
    } catch (const FeedFieldError& bad) {
        return { FeedLine::Kind::Refused, {}, bad.reason };
    }
}

static FeedLine refusedAsTooLong()
{
    return { FeedLine::Kind::Refused, {}, "longer than " + std::to_string(maximumFeedLineLength) + " bytes" };
}

void runEventFeed(std::istream& input)
{
    // Reading must not flush standard output: output has its own writer.
    input.tie(nullptr);
    FeedLineReader lines(input);
    while (auto line = lines.next()) {
        auto number = line->number;
        // Lines holding only spaces, tabs or CR are skipped without waiting. A too-long line has
        // empty text but is never skipped, so its refusal is still logged.
        if (!line->tooLong && line->text.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        waitForRoomInQueues(maximumOutstandingTasks);
        bool terminate = false;
        // When this answers false, the feed returns at once, without requestTermination.
        bool handled = handleFeedLineUnlessEnding([&] {
            auto read = line->tooLong ? refusedAsTooLong() : readFeedLine(line->text);
            switch (read.kind) {
            case FeedLine::Kind::Event:
                // Posted rather than run here, so events reach the main thread in feed order.
                DispatchQueue::main().async(std::move(read.deliver));
                break;
            case FeedLine::Kind::Idle:
                // Blocks the feed thread, so no later line is read until the app is idle.
                waitForIdle();
                break;
            case FeedLine::Kind::Terminate:
                terminate = true;
                break;
            case FeedLine::Kind::Refused:
                NSLog("event feed: line " + std::to_string(number) + " skipped: " + read.reason);
                break;
            }
        });
        if (!handled)
            return;
        if (terminate)
            break;
    }
    // Reached both at the end of input and after a "terminate" line.
    requestTermination();
}
