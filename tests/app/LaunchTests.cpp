/*
 * Drives the delegate's launch callback through AppFixture and checks what it leaves behind: the
 * window, the root view controller, the root view and its bridge, and the services it sets up.
 * Some tests make one step fail and check which other steps still ran. Reference counts are read
 * before and after a launch, including one that throws, to show that the launch gives up the
 * references it took. Further groups call the delegate's script URL and initial properties methods
 * directly, and check how the termination callback moves the device's orientation notification
 * count.
 */
#include "app/AppFixture.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Maps/MapServices.h"
#include "ScriptRuntime/RootView.h"
#include "ScriptRuntime/ScriptBridge.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UserNotifications/UNUserNotificationCenter.h"
#include "objc/Exception.h"

#include <filesystem>

using LaunchTest = AppFixture;

// Dereferences the root view controller without a check, so callers must already know that the
// launch made one; the dynamic_cast answers nil when the view is nil or is not a RootView.
static RootView* rootViewOf(UIWindow* window)
{
    return dynamic_cast<RootView*>(window->rootViewController()->view());
}

TEST_F(LaunchTest, LeavesTheWindowTheRuntimeAndTheServicesAsPlatformModulesExpect)
{
    EXPECT_TRUE(launch());

    auto* window = m_delegate->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->frame(), UIScreen::mainScreen().bounds());
    // Any extra reference left behind by the launch would show up here as 2.
    EXPECT_EQ(window->retainCount(), 1u) << "the delegate is the window's only owner";

    auto* controller = window->rootViewController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->isa().name(), "UIViewController");
    auto* rootView = rootViewOf(window);
    ASSERT_TRUE(rootView);
    EXPECT_EQ(rootView->frame(), window->frame());
    // Compared by pointer, so the background must be the shared systemBackgroundColor object
    // itself, not an equal colour.
    EXPECT_EQ(rootView->backgroundColor(), &UIColor::systemBackgroundColor());
    EXPECT_EQ(rootView->componentName(), "Tolmaren");
    // count() is called through the pointer, so the root view must hold an empty dictionary here,
    // not nil.
    EXPECT_EQ(rootView->appProperties()->count(), 0u);

    auto* bridge = rootView->bridge();
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->delegate().get(), m_delegate.get());
    EXPECT_EQ(bridge->retainCount(), 1u) << "the root view is the bridge's only owner";
    EXPECT_EQ(bridge->bundleURL()->lastPathComponent(), "main.jsbundle");

    EXPECT_EQ(UNUserNotificationCenter::currentNotificationCenter().delegate().get(), m_delegate.get());
    EXPECT_EQ(UIDevice::currentDevice().orientationNotificationRequests(), 1);
    EXPECT_TRUE(MapServices::hasAPIKey());
    EXPECT_EQ(m_application->delegate(), m_delegate.get());
}

TEST_F(LaunchTest, HandsTheLaunchOptionsToTheBridgeUnchangedAndGivesUpItsReferences)
{
    auto url = NSURL::URLWithString("tolmaren://start");
    auto options = NSDictionary::create({ { std::string(UIApplicationLaunchOptionsURLKey), url } });
    // Recorded before the launch, so the test can show that the launch returns the count to this
    // value, whatever the fixture itself holds.
    auto applicationRetains = m_application->retainCount();

    EXPECT_TRUE(launch(options.ptr()));

    auto* bridgeOptions = rootViewOf(m_delegate->window())->bridge()->launchOptions();
    ASSERT_TRUE(bridgeOptions);
    EXPECT_NE(bridgeOptions, options.ptr()) << "the bridge keeps its own copy";
    // The same URL object, compared by pointer, sits under the same key, so the bridge's copy
    // shares its values with the caller's dictionary.
    EXPECT_EQ(bridgeOptions->objectForKey(UIApplicationLaunchOptionsURLKey), url.get());
    // Only the test's own reference remains, so neither the bridge nor the delegate kept the
    // caller's dictionary.
    EXPECT_EQ(options->retainCount(), 1u);
    EXPECT_EQ(m_application->retainCount(), applicationRetains);
}

TEST_F(LaunchTest, WithoutLaunchOptionsTheBridgeGetsNil)
{
    EXPECT_TRUE(launch(nullptr));
    EXPECT_EQ(rootViewOf(m_delegate->window())->bridge()->launchOptions(), nullptr);
}

TEST_F(LaunchTest, WithoutAScriptBundleEveryStepStillRuns)
{
    // With the bundle file gone the bridge's URL is nil, yet the launch still answers yes and
    // still sets the notification centre's delegate.
    std::filesystem::remove(m_folder.path() / "main.jsbundle");
    EXPECT_TRUE(launch());
    EXPECT_EQ(rootViewOf(m_delegate->window())->bridge()->bundleURL(), nullptr);
    EXPECT_EQ(UNUserNotificationCenter::currentNotificationCenter().delegate().get(), m_delegate.get());
}

TEST_F(LaunchTest, ARefusedMapKeyLeavesTheSequenceUnchanged)
{
    // Giving a key first means the launch's own key is refused; the ASSERT only confirms that this
    // earlier call was accepted.
    ASSERT_TRUE(MapServices::provideAPIKey("a-key-the-process-was-given-earlier-000"));
    EXPECT_TRUE(launch());
    EXPECT_TRUE(m_delegate->window()->isKeyWindow());
    EXPECT_EQ(UNUserNotificationCenter::currentNotificationCenter().delegate().get(), m_delegate.get());
}

TEST_F(LaunchTest, AConfigurationFailureLeavesTheWindowShownTheCentreUnsetAndNoReferenceHeld)
{
    // Replaces the configuration plist with content that does not parse, so the configuration step
    // throws NSException out of launch().
    m_folder.write("FirebaseConfiguration.plist", "\x01\x02 not a property list");
    auto options = NSDictionary::create();
    auto applicationRetains = m_application->retainCount();

    EXPECT_THROW(launch(options.ptr()), NSException);

    // The window is already key and shown while the centre's delegate is still unset, so the
    // configuration step comes after showing the window and before setting the centre's delegate.
    auto* window = m_delegate->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(UNUserNotificationCenter::currentNotificationCenter().delegate(), nullptr);

    // Each count is back at its starting value or at 1, showing that no reference taken during the
    // launch leaked while the exception unwound through it.
    EXPECT_EQ(m_application->retainCount(), applicationRetains);
    EXPECT_EQ(options->retainCount(), 1u);
    EXPECT_EQ(window->retainCount(), 1u);
    EXPECT_EQ(window->rootViewController()->retainCount(), 1u);
    auto* rootView = rootViewOf(window);
    EXPECT_EQ(rootView->retainCount(), 1u);
    EXPECT_EQ(rootView->bridge()->retainCount(), 1u);
}

using ScriptSourceTest = AppFixture;

TEST_F(ScriptSourceTest, AnswersTheBundlesMainJsbundleAfreshEachTime)
{
    // A nil bridge is passed, so the answer cannot depend on which bridge asks.
    auto first = m_delegate->scriptURLForBridge(nullptr);
    auto second = m_delegate->scriptURLForBridge(nullptr);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isFileURL());
    EXPECT_EQ(first->lastPathComponent(), "main.jsbundle");
    // The expected path is canonicalised, so the URL must carry the resolved folder path rather
    // than the path the fixture was given.
    EXPECT_EQ(first->path(), (std::filesystem::canonical(m_folder.path()) / "main.jsbundle").string());
    ASSERT_TRUE(second);
    // Distinct objects with equal strings: each call makes a new URL instead of handing back a
    // cached one.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->absoluteString(), second->absoluteString());
    EXPECT_EQ(first->retainCount(), 1u) << "the delegate keeps no reference to its answer";
}

TEST_F(ScriptSourceTest, AnswersNilWithoutTheBundleAndTakesNoOtherFile)
{
    // The bundle is renamed, and decoys are added with a near name, another extension and a nested
    // main.jsbundle; only the top-level main.jsbundle counts, so the answer is nil.
    std::filesystem::rename(m_folder.path() / "main.jsbundle", m_folder.path() / "main.js");
    m_folder.write("main.json", "{}");
    m_folder.write("index.jsbundle", "");
    std::filesystem::create_directory(m_folder.path() / "assets");
    m_folder.write("assets/main.jsbundle", "");
    EXPECT_EQ(m_delegate->scriptURLForBridge(nullptr), nullptr);
}

TEST_F(ScriptSourceTest, InitialPropertiesAreANewEmptyDictionaryEachTime)
{
    auto first = m_delegate->prepareInitialProps();
    auto second = m_delegate->prepareInitialProps();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->count(), 0u);
    // Changing the first result must leave the second and later results empty, which a shared
    // cached dictionary would not do.
    first->setObject_forKey(NSString::create("changed"), "key");
    EXPECT_EQ(second->count(), 0u);
    EXPECT_EQ(m_delegate->prepareInitialProps()->count(), 0u);
    EXPECT_EQ(first->retainCount(), 1u);
}

using TerminationTest = AppFixture;

TEST_F(TerminationTest, SendsOneStopPerReportWhateverCameBefore)
{
    EXPECT_TRUE(launch());
    auto* window = m_delegate->window();
    // Each termination call lowers the count by one from the 1 the launch left, to 0 and then -1,
    // so stops are neither deduplicated nor matched to a start; a nil application is accepted too.
    m_delegate->applicationWillTerminate(m_application.get());
    EXPECT_EQ(UIDevice::currentDevice().orientationNotificationRequests(), 0);
    m_delegate->applicationWillTerminate(nullptr);
    EXPECT_EQ(UIDevice::currentDevice().orientationNotificationRequests(), -1);
    EXPECT_EQ(m_delegate->window(), window);
    EXPECT_TRUE(window->isKeyWindow());
}

TEST_F(TerminationTest, StopsEvenWithoutALaunch)
{
    // With no launch the count starts at 0, so one termination call takes it to -1: the stop is
    // sent without regard to any earlier start.
    m_delegate->applicationWillTerminate(m_application.get());
    EXPECT_EQ(UIDevice::currentDevice().orientationNotificationRequests(), -1);
}
