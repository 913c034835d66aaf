/*
 * Defines UIKit's shared objects and the window's behaviour. Colours are made by name, and the one
 * screen and one device are each created on first use and kept for the process. It also holds the
 * device's request counter and the UIWindow methods that size the root view and register the
 * window as key with the shared application.
 */
#include "Foundation/ThreadAssertions.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

OBJC_DEFINE_CLASS(UIViewController)

RefPtr<UIColor> UIColor::named(const char* name)
{
    return adoptRef(new UIColor(name));
}

RefPtr<UIColor> UIColor::systemBackgroundColor()
{
    static RefPtr<UIColor> color = named("systemBackgroundColor");
    return color;
}

RefPtr<UIColor> UIColor::whiteColor()
{
    static RefPtr<UIColor> color = named("white");
    return color;
}

RefPtr<UIScreen> UIScreen::mainScreen()
{
    static RefPtr<UIScreen> screen = adoptRef(new UIScreen);
    return screen;
}

RefPtr<UIDevice> UIDevice::currentDevice()
{
    static RefPtr<UIDevice> device = adoptRef(new UIDevice);
    return device;
}

void UIDevice::beginGeneratingDeviceOrientationNotifications()
{
    ++m_generationRequests;
}

void UIDevice::endGeneratingDeviceOrientationNotifications()
{
    --m_generationRequests;
}

void UIWindow::setRootViewController(UIViewController* controller)
{
    ASSERT_MAIN_THREAD();
    m_rootViewController = controller;
    if (controller && controller->view())
        controller->view()->setFrame(frame());
}

void UIWindow::makeKeyAndVisible()
{
    ASSERT_MAIN_THREAD();
    m_hidden = false;
    // When no shared application exists yet, the window is shown but nothing records it as key, so
    // isKeyWindow stays false.
    if (auto* application = UIApplication::sharedApplication())
        application->setKeyWindow(this);
}

bool UIWindow::isKeyWindow() const
{
    auto* application = UIApplication::sharedApplication();
    return application && application->keyWindow() == this;
}
