#include "Foundation/DispatchQueue.h"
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
#include "support/TemporaryFolder.h"

#include <fstream>

#include <atomic>
#include <gtest/gtest.h>

TEST(NSURL, TakesAbsoluteURLsOfAnySchemeAndKeepsTheirTextUnchanged)
{
    for (auto text : { "tolmaren://a?b=1", "https://links.example/x#y", "mailto:someone@example.org",
             "custom+x.y-z:path%20x" }) {
        auto url = NSURL::URLWithString(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->absoluteString(), text);
    }
}

TEST(NSURL, RefusesTextThatIsNotAnAbsoluteURL)
{
    for (auto text : { "", "no scheme", "relative/path", "1http://x", "ht tp://x", "https://a b",
             "https://x/%zz", "https://x/%4", ":nothing", "https://x/\x01" }) {
        EXPECT_EQ(NSURL::URLWithString(text), nullptr) << text;
    }
}

TEST(NSURL, FileURLsRoundTripTheirPath)
{
    auto url = NSURL::fileURLWithPath("/tmp/a folder/100%?#.jsbundle");
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->path(), "/tmp/a folder/100%?#.jsbundle");
    EXPECT_EQ(url->lastPathComponent(), "100%?#.jsbundle");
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

    for (auto garbage : { "", "not a plist", "<plist><dict><key>a</key>", "bplist00\xff\xff" })
        EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(garbage), nullptr) << garbage;
}

TEST(NSPropertyListSerialization, RefusesBinaryListsWhoseTextHoldsAZeroCharacter)
{
    for (auto name : { "utf16-key-with-zero.bplist", "utf16-string-with-zero.bplist" }) {
        std::ifstream file(
            std::string(TOLMAREN_SOURCE_DIR) + "/fuzz/corpus/property_list/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(bytes), nullptr) << name;
    }
}

TEST(NSJSONSerialization, CutsNestingBeyondItsBoundInsteadOfOverflowingTheStack)
{
    std::string deep(300000, '[');
    deep += std::string(300000, ']');
    auto json = nlohmann::json::parse(deep, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    auto object = NSJSONSerialization::objectWithJSON(json);
    int depth = 0;
    for (auto* level = object.get(); auto* array = dynamic_cast<NSArray*>(level);
         level = array->objects()[0].get())
        ++depth;
    EXPECT_EQ(depth, maximumNestingDepth + 1);
}

TEST(NSJSONSerialization, ConvertsBothWaysKeepingTypes)
{
    auto json = nlohmann::json::parse(
        R"({"aps":{"content-available":1},"s":"x","f":1.5,"b":true,"n":null,"a":[1,"2"]})");
    auto object = NSJSONSerialization::objectWithJSON(json);
    auto dictionary = dynamicDowncast<NSDictionary>(object);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->objectForKey("n"), &NSNull::null());
    EXPECT_EQ(NSJSONSerialization::JSONWithObject(object.get()), json);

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
    queue->async([] { DispatchQueue::main().async([] {}); });
    DispatchQueue::main().runUntilAllIdle();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
}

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
