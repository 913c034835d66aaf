/*
 * Checks AppDelegate's window property and its class registration. A table of store sequences is
 * run against a fresh delegate each time. After each sequence the test checks which window is
 * held, that the held window gained exactly one retain, that reading it adds neither a retain nor
 * an object, and that destroying the delegate releases it. A second test looks the class up by its
 * run-time name and checks which optional protocol selectors it answers.
 */
#include "app/AppFixture.h"

#include "Foundation/NSString.h"

#include <vector>

// The delegate's one piece of state: the strong, nonatomic window property.

namespace {

// What a step stores: one of two windows, nil, or what the delegate holds.
enum class Store { First, Second, Nil, TheHeldOne };

struct StoreCase {
    const char* name;
    std::vector<Store> stores;
    Store held;
};

}

TEST(WindowProperty, HoldsTheLastStoredWindowRetainedOnceAndReleasesItOnceAtTeardown)
{
    const StoreCase cases[] = {
        { "nothing stored", {}, Store::Nil },
        { "a window stored", { Store::First }, Store::First },
        { "the held window stored again", { Store::First, Store::TheHeldOne }, Store::First },
        { "another window stored", { Store::First, Store::Second }, Store::Second },
        { "nil stored after windows", { Store::First, Store::Second, Store::Nil }, Store::Nil },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = UIWindow::initWithFrame({});
        auto second = UIWindow::initWithFrame({});
        // Both windows are made before this count and outside the delegate's scope, so they
        // outlive the delegate and the +1 below is the delegate alone.
        auto liveBefore = objc::Object::liveCountForTesting();
        {
            auto delegate = dynamicDowncast<AppDelegate>(AppDelegate::staticClass().createInstance());
            auto windowFor = [&](Store store) -> UIWindow* {
                switch (store) {
                case Store::First:
                    return first.ptr();
                case Store::Second:
                    return second.ptr();
                case Store::Nil:
                    return nullptr;
                case Store::TheHeldOne:
                    // Read at the moment of the store, so in the sequence First, TheHeldOne it
                    // answers First, and First is stored over itself.
                    return delegate->window();
                }
                return nullptr;
            };
            for (auto store : c.stores)
                delegate->setWindow(windowFor(store));

            auto* held = windowFor(c.held);
            EXPECT_EQ(delegate->window(), held);
            EXPECT_EQ(delegate->window(), held);
            // Each window's own Ref accounts for 1 and the delegate adds 1 only to the held one;
            // after First, Second this gives first 1 and second 2.
            EXPECT_EQ(first->retainCount(), held == first.ptr() ? 2u : 1u);
            EXPECT_EQ(second->retainCount(), held == second.ptr() ? 2u : 1u)
                << "reading neither retains nor autoreleases";
            EXPECT_EQ(objc::Object::liveCountForTesting(), liveBefore + 1) << "reading creates nothing";
        }
        // The delegate has been destroyed at the end of the block, so both counts are back to the
        // windows' own references.
        EXPECT_EQ(first->retainCount(), 1u);
        EXPECT_EQ(second->retainCount(), 1u);
        EXPECT_EQ(objc::Object::liveCountForTesting(), liveBefore);
    }
}

TEST(AppDelegateClass, IsFoundByItsRunTimeNameAndAnswersExactlyItsOwnCallbacks)
{
    EXPECT_EQ(NSStringFromClass(AppDelegate::staticClass())->string(), "AppDelegate");
    // Made through the class registry by name, as the fixture makes its delegate.
    auto instance = objc::Class::named("AppDelegate")->createInstance();
    ASSERT_TRUE(dynamicDowncast<AppDelegate>(instance));

    using A = UIApplicationDelegate;
    using N = UNUserNotificationCenterDelegate;
    for (auto selector : {
             objc::selector<&A::application_didFinishLaunchingWithOptions>,
             objc::selector<&A::applicationWillTerminate>,
             objc::selector<&A::application_openURL_options>,
             objc::selector<&A::application_continueUserActivity_restorationHandler>,
             objc::selector<&A::application_didRegisterForRemoteNotificationsWithDeviceToken>,
             objc::selector<&A::application_didFailToRegisterForRemoteNotificationsWithError>,
             objc::selector<&A::application_didReceiveRemoteNotification_fetchCompletionHandler>,
             objc::selector<&N::userNotificationCenter_willPresentNotification_withCompletionHandler>,
             objc::selector<&N::userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler>,
             objc::selector<&ScriptBridgeDelegate::scriptURLForBridge>,
             objc::selector<&A::window>,
         })
        EXPECT_TRUE(instance->respondsToSelector(selector)) << selector;
    // A protocol method the class does not implement must answer no, so the class answers its own
    // callbacks and not every protocol selector.
    EXPECT_FALSE(objc::answers<&N::userNotificationCenter_openSettingsForNotification>(instance.get()));
}
