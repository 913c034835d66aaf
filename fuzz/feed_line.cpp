#include "FuzzCheck.h"
#include "System/EventFeed.h"
#include "System/FeedJSON.h"
#include "System/FeedLineReader.h"
#include "support/SameJSONTree.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

// The feed's JSON reader accepts exactly what nlohmann's reader accepts, and reads the same tree; only a
// zero byte, which that reader takes for the end of the text, is refused.
static void checkJSON(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) {
        fuzzCheck(!readFeedJSON(text), "a zero byte is refused");
        return;
    }
    auto expected = nlohmann::json::parse(text, nullptr, false);
    auto read = readFeedJSON(text);
    fuzzCheck(read.has_value() == !expected.is_discarded(), "the feed reads as JSON what the library does");
    if (read)
        fuzzCheck(sameJSONTree(*read, expected), "the feed reads the same tree as the library");
}

static void checkLine(std::string_view text)
{
    checkJSON(text);
    auto line = readFeedLine(text);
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
        return;
    default:
        fuzzCheck(false, "a line is of a known kind");
    }
    fuzzCheck(text.find('\0') == std::string_view::npos, "a line holding a zero byte is refused");
}

// Any bytes read as a feed line are an event, a wait, the end, or refused
// with a reason. An event's delivery is only checked to be there: running it
// needs a launched app. The same bytes read as a feed of lines, with a small
// bound so that long lines are met, come as numbered lines within the bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkLine(bytes);

    constexpr size_t bound = 64;
    std::istringstream feed { std::string(bytes) };
    FeedLineReader reader(feed, bound);
    size_t expectedNumber = 1;
    while (auto line = reader.next()) {
        fuzzCheck(line->number == expectedNumber++, "lines are numbered one after another");
        fuzzCheck(line->text.size() <= bound, "a line is held within the bound");
        fuzzCheck(line->text.find('\n') == std::string_view::npos, "a line holds no newline");
        fuzzCheck(!line->tooLong || line->text.empty(), "a line too long comes without its text");
        if (!line->tooLong)
            checkLine(line->text);
    }
    return 0;
}
