/*
 * Calls DeepLinkManager's static application callbacks directly and reads what a ScriptedBridge
 * receives, as lines of JSON. Opened URLs and web-browsing activities become "url" events for
 * bridges that are listening, and nothing is kept for bridges that listen later. The launch URL
 * comes only from the launch options given to the bridge, and scripts read it through launchURL.
 */
#include "ScriptModules/DeepLinkManager.h"

#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "platform/ScriptRuntime/ScriptedBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using nlohmann::json;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Builds the exact line that a listening bridge should record for one link.
json linkEvent(std::string url)
{
    return { { "event", "url" }, { "body", { { "url", std::move(url) } } } };
}

RefPtr<NSURL> url(std::string_view text)
{
    return NSURL::URLWithString(text);
}

bool openURL(std::string_view text, NSDictionary* options = nullptr)
{
    // The application argument is null; every test here expects the manager to work without it.
    return DeepLinkManager::application_openURL_options(nullptr, url(text).get(), options);
}

TEST(DeepLinkManager, OpenedURLsOfAnySchemeReachTheScriptOncePerOpening)
{
    ScriptedBridge script;
    script.listen("DeepLinkManager", { "url" });

    // The fragment, query and percent escapes reach the script unchanged, and the same URL opened
    // twice gives two events.
    EXPECT_TRUE(openURL("tolmaren://item/42?ref=mail#top"));
    EXPECT_TRUE(openURL("https://links.tolmaren.app/a%20b", NSDictionary::create().ptr()));
    EXPECT_TRUE(openURL("https://links.tolmaren.app/a%20b",
        NSDictionary::create(
            { { "UIApplicationOpenURLOptionsSourceApplicationKey", NSString::create("com.example") } })
            .ptr()));

    EXPECT_THAT(script.takeLines(),
        ElementsAre(linkEvent("tolmaren://item/42?ref=mail#top"),
            linkEvent("https://links.tolmaren.app/a%20b"), linkEvent("https://links.tolmaren.app/a%20b")));
}

TEST(DeepLinkManager, OnlyWebBrowsingActivitiesCarryALinkAndTheRestorationHandlerIsNeverCalled)
{
    ScriptedBridge script;
    script.listen("DeepLinkManager", { "url" });
    int restorations = 0;
    auto restorationHandler = UIUserActivityRestorationHandler::create([&](NSArray*) { ++restorations; });

    struct Case {
        std::string type;
        RefPtr<NSURL> webpageURL;
        UIUserActivityRestorationHandler* handler;
    };
    // Only the first two cases, web-browsing type with a URL, give events. A missing URL or
    // another activity type is still answered true but sends nothing. Whether a handler is passed
    // makes no difference.
    const Case cases[] = {
        { std::string(NSUserActivityTypeBrowsingWeb), url("https://links.tolmaren.app/item/7"),
            restorationHandler.ptr() },
        { std::string(NSUserActivityTypeBrowsingWeb), url("https://links.tolmaren.app/item/8"), nullptr },
        { std::string(NSUserActivityTypeBrowsingWeb), nullptr, restorationHandler.ptr() },
        { "com.tolmaren.handoff", url("https://links.tolmaren.app/item/9"), restorationHandler.ptr() },
        { "com.apple.corespotlightitem", nullptr, nullptr },
    };
    for (const auto& [type, webpageURL, handler] : cases) {
        auto activity = NSUserActivity::create(type, webpageURL);
        EXPECT_TRUE(DeepLinkManager::application_continueUserActivity_restorationHandler(
            nullptr, activity.ptr(), handler))
            << type;
    }

    EXPECT_THAT(script.takeLines(),
        ElementsAre(
            linkEvent("https://links.tolmaren.app/item/7"), linkEvent("https://links.tolmaren.app/item/8")));
    EXPECT_EQ(restorations, 0);
}

TEST(DeepLinkManager, LinksWhileNobodyListensAreDroppedAndNotReplayed)
{
    ScriptedBridge script;
    // Opened while no bridge listens; the empty result after listening starts shows it was not
    // kept.
    EXPECT_TRUE(openURL("tolmaren://before-listening"));
    EXPECT_THAT(script.takeLines(), IsEmpty());

    script.listen("DeepLinkManager", { "url" });
    EXPECT_THAT(script.takeLines(), IsEmpty());
    openURL("tolmaren://while-listening");
    EXPECT_THAT(script.takeLines(), ElementsAre(linkEvent("tolmaren://while-listening")));

    // Stopping and listening again also replays nothing from the gap.
    script.stopListening();
    EXPECT_TRUE(openURL("tolmaren://after-listening"));
    script.listen("DeepLinkManager", { "url" });
    EXPECT_THAT(script.takeLines(), IsEmpty());
}

// Two bridges, each with a listening module: both scripts get every link, whole.
TEST(DeepLinkManager, EveryListeningInstanceGetsTheWholeLink)
{
    ScriptedBridge first;
    ScriptedBridge second;
    first.listen("DeepLinkManager", { "url" });
    second.listen("DeepLinkManager", { "url" });
    // One opening gives two events, one for each listening bridge.
    openURL("tolmaren://to-both");
    // Both bridges write to the sink of the one made last.
    EXPECT_THAT(
        second.takeLines(), ElementsAre(linkEvent("tolmaren://to-both"), linkEvent("tolmaren://to-both")));
}

TEST(DeepLinkManager, InitialURLComesFromTheLaunchOptionsOnly)
{
    // Builds launch options holding a user-activity dictionary of the given type and page URL, the
    // shape the universal-link case is read from.
    auto activityOptions = [](std::string type, std::string_view webpage) {
        return NSDictionary::create({ { std::string(UIApplicationLaunchOptionsUserActivityDictionaryKey),
            NSDictionary::create({
                { std::string(UIApplicationLaunchOptionsUserActivityTypeKey), NSString::create(type) },
                { std::string(UIApplicationLaunchOptionsUserActivityKey),
                    NSUserActivity::create(type, url(webpage)) },
            }) } });
    };
    struct Case {
        const char* name;
        RefPtr<NSDictionary> launchOptions;
        json expected;
    };
    const Case cases[] = {
        { "launched by a URL",
            NSDictionary::create(
                { { std::string(UIApplicationLaunchOptionsURLKey), url("tolmaren://launch") } }),
            "tolmaren://launch" },
        { "launched by a universal link",
            activityOptions(std::string(NSUserActivityTypeBrowsingWeb), "https://links.tolmaren.app/x"),
            "https://links.tolmaren.app/x" },
        { "launched by another activity",
            activityOptions("com.tolmaren.handoff", "https://links.tolmaren.app/y"), nullptr },
        { "launched for a notification",
            NSDictionary::create(
                { { std::string(UIApplicationLaunchOptionsRemoteNotificationKey), NSDictionary::create() } }),
            nullptr },
        { "launched plainly", nullptr, nullptr },
    };
    // The call without a flag gives a "result" line and the call passing true gives an "answer"
    // line. Both must carry the same value, which is null when the options hold neither the URL
    // key nor a web-browsing activity.
    for (const auto& [name, launchOptions, expected] : cases) {
        SCOPED_TRACE(name);
        ScriptedBridge script(launchOptions.get());
        script.call("DeepLinkManager", "launchURL");
        script.call("DeepLinkManager", "launchURL", json::array(), true);
        EXPECT_THAT(script.takeLines(),
            ElementsAre(json { { "result", expected } }, json { { "answer", expected } }));
    }
}

TEST(DeepLinkManager, AURLOpenedAfterLaunchIsNeverTheInitialURL)
{
    ScriptedBridge script;
    script.listen("DeepLinkManager", { "url" });
    // The link reaches the listener, yet launchURL still reports null: an opening after launch
    // never becomes the launch URL.
    openURL("tolmaren://later");
    script.call("DeepLinkManager", "launchURL");

    EXPECT_THAT(
        script.takeLines(), ElementsAre(linkEvent("tolmaren://later"), json { { "result", nullptr } }));
}

}
