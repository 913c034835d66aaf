#include "app/AppFixture.h"

#include "Foundation/NSString.h"

// The delegate's one piece of state: the strong, nonatomic window property.

TEST(WindowProperty, IsNilUntilAWindowIsStoredAndReadingCreatesNothing)
{
    auto delegate = dynamicDowncast<AppDelegate>(AppDelegate::staticClass().createInstance());
    auto liveBefore = objc::Object::liveCountForTesting();
    EXPECT_EQ(delegate->window(), nullptr);
    EXPECT_EQ(delegate->window(), nullptr);
    EXPECT_EQ(objc::Object::liveCountForTesting(), liveBefore);
}

TEST(WindowProperty, StoringRetainsAndReadingAnswersTheStoredObject)
{
    auto delegate = dynamicDowncast<AppDelegate>(AppDelegate::staticClass().createInstance());
    auto window = UIWindow::initWithFrame({});
    delegate->setWindow(window.ptr());
    EXPECT_EQ(window->retainCount(), 2u);
    EXPECT_EQ(delegate->window(), window.ptr());
    EXPECT_EQ(delegate->window(), delegate->window());
    EXPECT_EQ(window->retainCount(), 2u) << "reading neither retains nor autoreleases";
}

TEST(WindowProperty, StoringTheHeldWindowAgainChangesNothing)
{
    auto delegate = dynamicDowncast<AppDelegate>(AppDelegate::staticClass().createInstance());
    auto window = UIWindow::initWithFrame({});
    delegate->setWindow(window.ptr());
    delegate->setWindow(delegate->window());
    EXPECT_EQ(window->retainCount(), 2u);
    EXPECT_EQ(delegate->window(), window.ptr());
}

TEST(WindowProperty, StoringNilOrAnotherWindowReleasesTheHeldOne)
{
    auto delegate = dynamicDowncast<AppDelegate>(AppDelegate::staticClass().createInstance());
    auto first = UIWindow::initWithFrame({});
    auto second = UIWindow::initWithFrame({});
    delegate->setWindow(first.ptr());
    delegate->setWindow(second.ptr());
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(second->retainCount(), 2u);
    delegate->setWindow(nullptr);
    EXPECT_EQ(second->retainCount(), 1u);
    EXPECT_EQ(delegate->window(), nullptr);
}

TEST(WindowProperty, TeardownReleasesTheWindowOnceAndNothingWhenThereIsNone)
{
    auto window = UIWindow::initWithFrame({});
    {
        auto delegate = dynamicDowncast<AppDelegate>(AppDelegate::staticClass().createInstance());
        delegate->setWindow(window.ptr());
    }
    EXPECT_EQ(window->retainCount(), 1u);

    auto liveBefore = objc::Object::liveCountForTesting();
    {
        auto delegate = AppDelegate::staticClass().createInstance();
        EXPECT_EQ(objc::Object::liveCountForTesting(), liveBefore + 1);
    }
    EXPECT_EQ(objc::Object::liveCountForTesting(), liveBefore);
}

TEST(AppDelegateClass, IsFoundByItsRunTimeNameAndAnswersExactlyItsOwnCallbacks)
{
    EXPECT_EQ(NSStringFromClass(AppDelegate::staticClass())->string(), "AppDelegate");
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
             std::string_view("scriptURLForBridge:"),
             objc::selector<&A::window>,
         })
        EXPECT_TRUE(instance->respondsToSelector(selector)) << selector;
    EXPECT_FALSE(objc::answers<&N::userNotificationCenter_openSettingsForNotification>(instance.get()));
}
