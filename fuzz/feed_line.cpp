#include "FuzzCheck.h"
#include "System/EventFeed.h"

#include <cstddef>
#include <cstdint>

// Any bytes read as a feed line are an event, a wait, the end, or refused
// with a reason. An event's delivery is only checked to be there: running it
// needs a launched app.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto line = readFeedLine({ reinterpret_cast<const char*>(data), size });
    switch (line.kind) {
    case FeedLine::Kind::Event:
        fuzzCheck(static_cast<bool>(line.deliver), "an event comes with its delivery");
        break;
    case FeedLine::Kind::Idle:
    case FeedLine::Kind::Terminate:
        fuzzCheck(!line.deliver, "idle and terminate deliver nothing");
        break;
    case FeedLine::Kind::Refused:
        fuzzCheck(!line.deliver, "a refused line delivers nothing");
        fuzzCheck(!line.reason.empty(), "a refused line says why");
        break;
    default:
        fuzzCheck(false, "a line is of a known kind");
    }
    return 0;
}
