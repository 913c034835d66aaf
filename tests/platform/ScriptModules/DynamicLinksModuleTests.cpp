/*
 * Checks DynamicLinksModule as reached through the application's callback delegate once
 * AppDelegateProxy is installed. Links of the custom scheme named in the fixture's Info entries
 * become "dynamicLink" events. Interception starts only with the did-finish-launching
 * notification, and each callback here answers false.
 */
#include "ScriptModules/DynamicLinksModule.h"

#include "Firebase/AppDelegateProxy.h"
#include "Foundation/NSNotificationCenter.h"
#include "platform/Firebase/FirebaseTestSupport.h"
#include "platform/ScriptRuntime/ScriptedBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using nlohmann::json;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr std::string_view dynamicLink
    = "tolmarenlinks://google/link/?deep_link_id=https%3A%2F%2Flinks.tolmaren.app%2Fitem%2F7";

json linkEvent(std::string_view url)
{
    return { { "event", "dynamicLink" }, { "body", { { "url", url } } } };
}

class DynamicLinksModuleTest : public testing::Test {
protected:
    bool openURL(std::string_view url)
    {
        return application->delegateForCallbacks()->application_openURL_options(
            application.get(), NSURL::URLWithString(url).get(), NSDictionary::create().ptr());
    }

    bool continueActivity(std::string type, std::string_view url)
    {
        auto activity = NSUserActivity::create(std::move(type), NSURL::URLWithString(url));
        return application->delegateForCallbacks()->application_continueUserActivity_restorationHandler(
            application.get(), activity.ptr(), restorationHandler.get());
    }

    // Members are built in declaration order, so the folder with the custom-scheme entry exists
    // before the application and the bridge are made.
    FixtureApp appFolder { "<key>FirebaseDynamicLinksCustomScheme</key><string>tolmarenlinks</string>\n" };
    RefPtr<UIApplication> application = UIApplication::createSharedApplication();
    int restorations { 0 };
    RefPtr<UIUserActivityRestorationHandler> restorationHandler
        = UIUserActivityRestorationHandler::create([this](NSArray*) { ++restorations; });
    ScriptedBridge script;
};

TEST_F(DynamicLinksModuleTest, InterceptsDynamicLinksFromTheEndOfLaunchingAndAlwaysAnswersNo)
{
    AppDelegateProxy::install(application.get());
    script.listen("DynamicLinksModule", { "dynamicLink" });
    // Before launching finishes nothing is intercepted, even with a listener.
    EXPECT_FALSE(openURL(dynamicLink));
    EXPECT_THAT(script.takeLines(), IsEmpty());

    NSNotificationCenter::defaultCenter().postNotificationName(
        UIApplicationDidFinishLaunchingNotification, application.get());

    // Of the five callbacks after launch, two are announced: the custom-scheme URL opened directly
    // and the same URL in a web-browsing activity. The https link and the handoff activity are
    // not.
    EXPECT_FALSE(openURL(dynamicLink));
    EXPECT_FALSE(openURL("https://links.tolmaren.app/item/7"));
    EXPECT_FALSE(continueActivity(std::string(NSUserActivityTypeBrowsingWeb), dynamicLink));
    EXPECT_FALSE(
        continueActivity(std::string(NSUserActivityTypeBrowsingWeb), "https://links.tolmaren.app/item/8"));
    EXPECT_FALSE(continueActivity("com.tolmaren.handoff", dynamicLink));
    EXPECT_THAT(script.takeLines(), ElementsAre(linkEvent(dynamicLink), linkEvent(dynamicLink)));
    EXPECT_EQ(restorations, 0);
}

TEST_F(DynamicLinksModuleTest, DropsLinksWhileNobodyListens)
{
    auto& module = script.module<DynamicLinksModule>();
    // Calls the module directly with null options; the link is dropped because nothing listens,
    // and listening afterwards replays nothing.
    EXPECT_FALSE(module.application_openURL_options(
        application.get(), NSURL::URLWithString(dynamicLink).get(), nullptr));
    script.listen("DynamicLinksModule", { "dynamicLink" });
    EXPECT_THAT(script.takeLines(), IsEmpty());

    EXPECT_FALSE(module.application_openURL_options(
        application.get(), NSURL::URLWithString(dynamicLink).get(), nullptr));
    EXPECT_THAT(script.takeLines(), ElementsAre(linkEvent(dynamicLink)));
}

}
