/*
 * Tests the Foundation layer: URL parsing, reading property lists within their bounds on nesting,
 * value count and text size, JSON conversion, Info.plist switches, dispatch queues (ordering, idle
 * waits, stopping, waiting for room), last-line output and idle-patience parsing. Helpers in the
 * anonymous namespace build XML and binary property lists by hand so each bound can be hit exactly
 * or passed by one. A binary list is assembled as the "bplist00" header, the objects, a table of
 * 4-byte object offsets, and a trailer that points back at that table.
 */
#include "Foundation/DispatchQueue.h"
#include "Foundation/IdlePatience.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NestingDepth.h"
#include "Foundation/StandardOutput.h"
#include "Foundation/ThreadAssertions.h"
#include "support/TemporaryFolder.h"

#include <fstream>

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <thread>

// The absolute string must match the input exactly, including query, fragment, plus signs and
// percent escapes.
TEST(NSURL, TakesAbsoluteURLsOfAnySchemeAndKeepsTheirTextUnchanged)
{
    for (auto text : { "tolmaren://a?b=1", "https://links.example/x#y", "mailto:someone@example.org",
             "custom+x.y-z:path%20x" }) {
        auto url = NSURL::URLWithString(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->absoluteString(), text);
    }
}

// Among the refusals are a scheme starting with a digit, spaces in the scheme or host, malformed
// or truncated percent escapes, a lone colon and a control character.
TEST(NSURL, RefusesTextThatIsNotAnAbsoluteURL)
{
    for (auto text : { "", "no scheme", "relative/path", "1http://x", "ht tp://x", "https://a b",
             "https://x/%zz", "https://x/%4", ":nothing", "https://x/\x01" }) {
        EXPECT_EQ(NSURL::URLWithString(text), nullptr) << text;
    }
}

TEST(NSURL, FileURLsRoundTripTheirPath)
{
    // A space, percent sign, question mark and hash in a path must survive as path text rather
    // than be read as escapes, query or fragment.
    auto url = NSURL::fileURLWithPath("/tmp/a folder/100%?#.jsbundle");
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->path(), "/tmp/a folder/100%?#.jsbundle");
    EXPECT_EQ(url->lastPathComponent(), "100%?#.jsbundle");
    // The escaped absolute string must itself parse again as a URL.
    EXPECT_TRUE(NSURL::URLWithString(url->absoluteString()));
}

TEST(NSPropertyListSerialization, ReadsXMLPropertyListsAndRefusesAnythingElse)
{
    auto list = NSPropertyListSerialization::propertyListWithData(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Name</key><string>Tolmaren</string>
<key>Count</key><integer>3</integer>
<key>On</key><false/>
<key>Items</key><array><real>1.5</real></array>
</dict></plist>)");
    auto dictionary = dynamicDowncast<NSDictionary>(list);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->objectForKey<NSString>("Name")->string(), "Tolmaren");
    EXPECT_EQ(dictionary->objectForKey<NSNumber>("Count")->integerValue(), 3);
    EXPECT_FALSE(dictionary->objectForKey<NSNumber>("On")->boolValue());
    EXPECT_EQ(dictionary->objectForKey<NSArray>("Items")->count(), 1u);

    // Empty input, plain text, a truncated XML list and a bad binary header are all refused by
    // returning null.
    for (auto garbage : { "", "not a plist", "<plist><dict><key>a</key>", "bplist00\xff\xff" })
        EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(garbage), nullptr) << garbage;
}

TEST(NSPropertyListSerialization, RefusesBinaryListsWhoseTextHoldsAZeroCharacter)
{
    for (auto name : { "utf16-key-with-zero.bplist", "utf16-string-with-zero.bplist" }) {
        std::ifstream file(
            std::string(TOLMAREN_SOURCE_DIR) + "/fuzz/corpus/property_list/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Guards against a missing corpus file, which would otherwise pass by refusing empty
        // input.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(bytes), nullptr) << name;
    }
}

namespace {

std::string repeated(std::string_view text, size_t times)
{
    std::string result;
    result.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// `levels` arrays, each inside the one before.
std::string nestedXMLList(size_t levels)
{
    // nestedXMLList(66) yields a root array with 65 levels below it; nestedXMLList(65) yields
    // exactly 64 below.
    return "<plist>" + repeated("<array>", levels) + repeated("</array>", levels) + "</plist>";
}

std::string bigEndian(uint64_t value, int width)
{
    std::string bytes;
    // Emits the low `width` bytes of value, most significant first; for example, bigEndian(0x0102,
    // 2) gives the bytes 01 02.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>(value >> shift);
    return bytes;
}

// A binary list of objects encoded as below, the first one its root.
std::string binaryList(const std::vector<std::string>& objects)
{
    std::string list = "bplist00";
    std::string table;
    for (const auto& object : objects) {
        // Each table entry is the object's byte offset from the start of the file, which is the
        // current length before the object is appended.
        table += bigEndian(list.size(), 4);
        list += object;
    }
    const auto tableOffset = list.size();
    // The trailer gives an offset width of 4, matching the table entries, and a reference width of
    // 2, matching binaryArray; then the object count, root index 0 and the table's offset.
    return list + table + std::string(6, '\0') + '\x04' + '\x02' + bigEndian(objects.size(), 8)
        + bigEndian(0, 8) + bigEndian(tableOffset, 8);
}

std::string binaryArray(const std::vector<uint16_t>& references)
{
    // The count always follows as a 2-byte integer, so even an empty array uses this long form.
    std::string array = "\xAF\x11" + bigEndian(references.size(), 2);
    for (auto reference : references)
        array += bigEndian(reference, 2);
    return array;
}

std::string binaryText(size_t length)
{
    // The text's length always follows as a 4-byte integer, which lets it hold a 1 MiB string.
    return "\x5F\x12" + bigEndian(length, 4) + std::string(length, 'x');
}

std::string nestedBinaryList(uint16_t levels)
{
    std::vector<std::string> objects;
    // Object i references object i+1, and the last object is an empty array, so `levels` arrays
    // are nested in a chain.
    for (uint16_t level = 1; level < levels; ++level)
        objects.push_back(binaryArray({ level }));
    objects.push_back(binaryArray({}));
    return binaryList(objects);
}

// Each level's array holds `fanOut` references to the next level's.
std::string sharedBinaryList(uint16_t levels, uint16_t fanOut, size_t textLength)
{
    std::vector<std::string> objects;
    for (uint16_t level = 1; level <= levels; ++level)
        objects.push_back(binaryArray(std::vector<uint16_t>(fanOut, level)));
    // The text is the last object, index levels, so the deepest array's references all point at
    // it.
    objects.push_back(binaryText(textLength));
    return binaryList(objects);
}

std::string seed(const std::string& name)
{
    std::ifstream file(
        std::string(TOLMAREN_SOURCE_DIR) + "/fuzz/corpus/property_list/" + name, std::ios::binary);
    // A missing file yields an empty string, which the reader refuses with a reason that will not
    // match a bound.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}

// The reader refuses, with a reason, any list that would exhaust the stack, the memory or the time of
// the library it reads with; the bounds are reached before anything is built.
TEST(NSPropertyListSerialization, RefusesListsBeyondItsBoundsAndSaysWhy)
{
    // Worked numbers: 20 levels of 2 references reach the one text 2^20 = 1,048,576 times, well
    // over 100000 values; 17 references to 1 MiB of text come to 17 MiB against a 16 MiB bound;
    // "<plist>" is 7 characters, so the hidden-nesting case places 65 nested arrays after an empty
    // root.
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string_view reason;
    } cases[] = {
        { "40,000 nested arrays under a key",
            "<plist><dict><key>a</key>" + repeated("<array>", 40000) + repeated("</array>", 40000)
                + "</dict></plist>",
            "nested deeper than 64 levels" },
        { "a million nested arrays never closed", "<plist>" + repeated("<array>", 1000000),
            "nested deeper than 64 levels" },
        { "one level beyond the bound", nestedXMLList(66), "nested deeper than 64 levels" },
        { "nesting hidden after an empty root", "<plist><array/>" + nestedXMLList(65).substr(7),
            "nested deeper than 64 levels" },
        { "binary, one level beyond the bound", nestedBinaryList(66), "nested deeper than 64 levels" },
        { "binary array that holds itself", binaryList({ binaryArray({ 0 }) }),
            "nested deeper than 64 levels" },
        { "binary, 14 references to the next array, 6 levels deep", seed("shared-references.bplist"),
            "more than 100000 values" },
        { "binary, 2 references to the next array, 20 levels deep", sharedBinaryList(20, 2, 1),
            "more than 100000 values" },
        { "100,001 values", "<plist><array>" + repeated("<true/>", 100001) + "</array></plist>",
            "more than 100000 values" },
        { "binary, 1 MiB of text referenced 17 times", sharedBinaryList(1, 17, 1 << 20),
            "text and data come to more than 16 MiB" },
        { "binary, truncated after its header", "bplist00", "not a property list" },
    };
    // Each case must fail with both a null result and an error whose description contains the
    // expected reason.
    for (const auto& c : cases) {
        RefPtr<NSError> error;
        EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(c.bytes, &error), nullptr) << c.name;
        EXPECT_TRUE(error) << c.name;
        if (error) {
            EXPECT_NE(error->localizedDescription().find(c.reason), std::string::npos)
                << c.name << ": " << error->localizedDescription();
        }
    }
}

// The counterpart of the refusals: each case sits exactly at a bound and must be read.
TEST(NSPropertyListSerialization, ReadsListsUpToItsBounds)
{
    // The container counts as a value, so 99999 booleans plus their array make exactly 100000; 16
    // references to 1 MiB make exactly 16 MiB.
    struct Case {
        std::string_view name;
        std::string bytes;
    } cases[] = {
        { "64 levels below the root", nestedXMLList(65) },
        { "binary, 64 levels below the root", nestedBinaryList(65) },
        { "100,000 values", "<plist><array>" + repeated("<true/>", 99999) + "</array></plist>" },
        { "binary, 1 MiB of text referenced 16 times", sharedBinaryList(1, 16, 1 << 20) },
        { "comments, character data and a document type around the values",
            R"(<?xml version="1.0"?><!DOCTYPE plist [ <!ENTITY a "</array>"> ]><!-- </array> -->)"
            "<plist><array><string><![CDATA[</array>]]><!-- </array> --></string><array/></array></plist>" },
    };
    // On failure the message includes the error's description when there is one.
    for (const auto& c : cases) {
        RefPtr<NSError> error;
        EXPECT_TRUE(NSPropertyListSerialization::propertyListWithData(c.bytes, &error))
            << c.name << ": " << (error ? error->localizedDescription() : "");
    }
}

TEST(NSJSONSerialization, CutsNestingBeyondItsBoundInsteadOfOverflowingTheStack)
{
    // Builds 300000 nested arrays, far deeper than the bound, to check that conversion does not
    // overflow the stack.
    std::string deep(300000, '[');
    deep += std::string(300000, ']');
    // Parsing without exceptions returns a discarded value on failure, so the assertion checks
    // that nlohmann itself took the input.
    auto json = nlohmann::json::parse(deep, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    auto object = NSJSONSerialization::objectWithJSON(json);
    // Counts the arrays reached by following each array's first element, starting from the root.
    int depth = 0;
    for (auto* level = object.get(); auto* array = dynamic_cast<NSArray*>(level);
         level = array->objects()[0].get())
        ++depth;
    // The root plus maximumNestingDepth levels survive; everything deeper is cut.
    EXPECT_EQ(depth, maximumNestingDepth + 1);
}

TEST(NSJSONSerialization, ConvertsBothWaysKeepingTypes)
{
    auto json = nlohmann::json::parse(
        R"({"aps":{"content-available":1},"s":"x","f":1.5,"b":true,"n":null,"a":[1,"2"]})");
    auto object = NSJSONSerialization::objectWithJSON(json);
    auto dictionary = dynamicDowncast<NSDictionary>(object);
    ASSERT_TRUE(dictionary);
    // JSON null becomes the shared NSNull instance, compared by identity.
    EXPECT_EQ(dictionary->objectForKey("n"), &NSNull::null());
    // Converting back must give exactly the original JSON, so integers, reals, booleans, null and
    // mixed arrays keep their types.
    EXPECT_EQ(NSJSONSerialization::JSONWithObject(object.get()), json);

    // Data becomes lower-case hexadecimal with two digits per byte, and a URL becomes its absolute
    // string.
    EXPECT_EQ(NSJSONSerialization::JSONWithObject(NSData::create({ 0x00, 0x0f, 0xff }).ptr()), "000fff");
    EXPECT_EQ(
        NSJSONSerialization::JSONWithObject(NSURL::URLWithString("tolmaren://x").get()), "tolmaren://x");
}

TEST(NSBundle, ReadsAnInfoPlistSwitchOnlyFromABoolean)
{
    TemporaryFolder app;
    app.write("Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>On</key><true/><key>Off</key><false/>"
        "<key>Text</key><string>NO</string><key>Number</key><integer>0</integer>"
        "</dict></plist>\n");
    auto bundle = NSBundle::bundleWithPath(app.path().string());
    // Only a real boolean is read; the string "NO", the integer 0 and a missing key all give the
    // whenAbsent default.
    struct Case {
        const char* key;
        bool whenAbsent;
        bool expected;
    } cases[] = {
        { "On", false, true },
        { "Off", true, false },
        { "Text", true, true },
        { "Number", true, true },
        { "Missing", true, true },
        { "Missing", false, false },
    };
    for (auto& c : cases)
        EXPECT_EQ(bundle->boolForInfoDictionaryKey(c.key, c.whenAbsent), c.expected) << c.key;
}

TEST(DispatchQueue, RunsTasksInOrderOnItsOwnThreadAndReportsIdleness)
{
    auto queue = DispatchQueue::createWithThread("a test queue");
    std::vector<int> order;
    std::atomic<bool> onQueue { true };
    for (int i = 0; i < 100; ++i) {
        queue->async([&, i] {
            order.push_back(i);
            onQueue = onQueue && queue->isCurrent() && !isMainThread();
        });
    }
    // The last task posts an empty task to the main queue, so the idle wait has to cover work that
    // moves between queues.
    queue->async([] { DispatchQueue::main().async([] {}); });
    // Returns only when the test queue and the main queue are both idle, which makes it safe to
    // read order without locking.
    DispatchQueue::main().runUntilAllIdleForTesting();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
}

// Destroying the queue at the end of the block must run all 10 posted tasks before it returns.
TEST(DispatchQueue, AQueueGoingAwayRunsWhatWasPostedBeforeIt)
{
    int ran = 0;
    {
        auto queue = DispatchQueue::createWithThread("a short-lived queue");
        for (int i = 0; i < 10; ++i)
            queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
}

TEST(DispatchQueue, AWaitForIdleGivesUpOnlyWhenNothingHasFinishedForItsPatience)
{
    using namespace std::chrono_literals;
    auto queue = DispatchQueue::createWithThread("a test queue");
    // Slow, but moving: longer in all than the patience, each step shorter.
    int ran = 0;
    // Eight tasks of 25 ms take about 200 ms in all, twice the 100 ms patience, yet each finishes
    // well inside it.
    for (int i = 0; i < 8; ++i)
        queue->async([&] {
            std::this_thread::sleep_for(25ms);
            ++ran;
        });
    // An empty result means every queue went idle; a non-empty one names the queues still busy.
    EXPECT_TRUE(DispatchQueue::waitUntilAllIdle(100ms).empty());
    EXPECT_EQ(ran, 8);

    std::promise<void> release;
    // Blocks the queue until release is set, so nothing finishes during the next wait.
    queue->async([future = release.get_future().share()] { future.wait(); });
    // After 50 ms with nothing finished, the wait gives up and names the stuck queue.
    EXPECT_EQ(DispatchQueue::waitUntilAllIdle(50ms), std::vector<std::string> { "a test queue" });
    release.set_value();
    EXPECT_TRUE(DispatchQueue::waitUntilAllIdle(1s).empty());
}

TEST(DispatchQueue, AStoppedThreadRunsWhatWasPostedAndDropsWhatComesLater)
{
    using namespace std::chrono_literals;
    auto queue = DispatchQueue::createWithThread("a test queue");
    std::promise<void> release;
    int ran = 0;
    queue->async([future = release.get_future().share()] { future.wait(); });
    queue->async([&] { ++ran; });
    // The thread is blocked, so stopping times out after 50 ms and returns false.
    EXPECT_FALSE(queue->stopThread(50ms)) << "a busy thread is left to end on its own";
    release.set_value();
    // Once released, the thread runs the increment posted before the stop, so ran becomes 1.
    EXPECT_TRUE(queue->stopThread(1s));
    EXPECT_EQ(ran, 1);
    // Posting after the stop is dropped: the count stays at 1, and the queue still reports idle.
    queue->async([&] { ++ran; });
    EXPECT_TRUE(DispatchQueue::waitUntilAllIdle(1s).empty());
    EXPECT_EQ(ran, 1);
}

TEST(DispatchQueue, AWaitForRoomEndsWithHalfTheBoundFreeOnAStopOrWhenNothingMoves)
{
    using namespace std::chrono_literals;
    // Stops a wait that should not wait at all, so that it fails rather than hangs.
    auto stopAfter = [](std::stop_source& source, std::chrono::milliseconds delay) {
        // The jthread's destructor requests its own stop, which ends the wait early and skips
        // stopping the test's wait.
        return std::jthread([&source, delay](std::stop_token done) {
            std::mutex lock;
            std::unique_lock locker(lock);
            std::condition_variable_any().wait_for(locker, done, delay, [] { return false; });
            if (!done.stop_requested())
                source.request_stop();
        });
    };
    auto queue = DispatchQueue::createWithThread("a test queue");
    std::promise<void> release;
    std::atomic<int> ran = 0;
    queue->async([future = release.get_future().share()] { future.wait(); });
    for (int i = 0; i < 20; ++i)
        queue->async([&] {
            std::this_thread::sleep_for(5ms);
            ++ran;
        });
    // One blocked task plus 20 sleepers make 21 pending, below a bound of 22, so this returns true
    // without waiting.
    EXPECT_TRUE(DispatchQueue::waitForRoom(22, 1h, {})) << "below the bound";
    {
        std::stop_source stopping;
        auto stopper = stopAfter(stopping, 20ms);
        // With 21 pending over a bound of 10, only the stop after 20 ms can end this wait, and it
        // counts as success.
        EXPECT_TRUE(DispatchQueue::waitForRoom(10, 10s, stopping.get_token())) << "stopped";
    }
    // With the queue blocked, nothing finishes for the 50 ms patience, so the wait fails.
    EXPECT_FALSE(DispatchQueue::waitForRoom(10, 50ms, {})) << "nothing moves";
    {
        std::stop_source stopping;
        auto stopper = stopAfter(stopping, 2s);
        EXPECT_FALSE(DispatchQueue::waitForRoom(10, 10s, stopping.get_token())) << "still nothing moves";
    }
    EXPECT_EQ(ran, 0);
    release.set_value();
    // Waits until the first sleeper has finished, so the next wait starts with the queue moving.
    while (!ran)
        std::this_thread::yield();
    EXPECT_TRUE(DispatchQueue::waitForRoom(10, 10s, {})) << "moving again";
    // Of the 21 tasks, at most 5 (half of 10) may be left, so at least 15 of the 20 sleepers must
    // have run.
    EXPECT_GE(ran, 15) << "no more than half of the bound is left";
}

TEST(StandardOutput, WritesNothingAfterTheLastLine)
{
    std::vector<std::string> written;
    StandardOutput::setSinkForTesting([&](std::string_view line) { written.emplace_back(line); });
    StandardOutput::writeLine("a");
    StandardOutput::writeLastLine("b");
    StandardOutput::writeLine("c");
    // Once the last line is written, later writes are dropped, including a second last line.
    StandardOutput::writeLastLine("d");
    StandardOutput::setSinkForTesting(nullptr);
    EXPECT_EQ(written, (std::vector<std::string> { "a", "b" }));
}

TEST(IdlePatience, ReadsSecondsWithinItsBoundsAndNothingElse)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* text;
        std::optional<std::chrono::milliseconds> patience;
    };
    // Seconds from 0.01 to 3600 are accepted as milliseconds; zero, negatives, values over 3600,
    // exponents, nan, inf, units and surrounding spaces all give nullopt.
    for (auto [text, patience] :
        { Case { "5", 5000ms }, Case { "0.25", 250ms }, Case { "3600", 3600000ms }, Case { "0.01", 10ms },
            Case { "", std::nullopt }, Case { "0", std::nullopt }, Case { "-1", std::nullopt },
            Case { "3601", std::nullopt }, Case { "1e9", std::nullopt }, Case { "nan", std::nullopt },
            Case { "inf", std::nullopt }, Case { "5s", std::nullopt }, Case { " 5", std::nullopt } })
        EXPECT_EQ(readIdlePatience(text), patience) << text;
}
