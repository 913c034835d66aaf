#include "app/AppFixture.h"

#include "Firebase/FirebaseApp.h"
#include "Maps/MapServices.h"
#include "ScriptRuntime/ScriptRuntime.h"
#include "UIKit/UIDevice.h"
#include "UserNotifications/UNUserNotificationCenter.h"

// This program links its own runtime set-up step and root-view factory in
// place of the runtime's, and its factory answers nil, so that the launch
// meets a root view that is nil, as a runtime that fails to make one gives.
static int s_rootViewRequests;

void setUpScriptRuntime(UIApplication*, bool)
{
}

RefPtr<RootView> createRootView(ScriptBridge* bridge, std::string_view componentName, NSDictionary*, bool)
{
    EXPECT_TRUE(bridge);
    EXPECT_EQ(componentName, "Tolmaren");
    ++s_rootViewRequests;
    return nullptr;
}

using NilRootViewLaunchTest = AppFixture;

TEST_F(NilRootViewLaunchTest, EveryStepStillRunsAndTheAnswerIsYes)
{
    EXPECT_TRUE(launch());

    EXPECT_EQ(s_rootViewRequests, 1);
    auto* window = m_delegate->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(window->isHidden());
    ASSERT_TRUE(window->rootViewController());
    EXPECT_EQ(window->rootViewController()->view(), nullptr);
    EXPECT_TRUE(FirebaseApp::defaultApp());
    EXPECT_EQ(UNUserNotificationCenter::currentNotificationCenter().delegate().get(), m_delegate.get());
    EXPECT_EQ(UIDevice::currentDevice().orientationNotificationRequests(), 1);
    EXPECT_TRUE(MapServices::hasAPIKey());
}
