/*
 * Implements UIWindow's root controller and key-window state; both setters must run on the main
 * thread.
 */
#include "UIKit/UIWindow.h"

#include "Foundation/ThreadAssertions.h"
#include "UIKit/UIApplication.h"

void UIWindow::setRootViewController(UIViewController* controller)
{
    ASSERT_MAIN_THREAD();
    m_rootViewController = controller;
    // Only a controller that already has a view gets sized to the window; a view set on the
    // controller later keeps its own frame.
    if (controller && controller->view())
        controller->view()->setFrame(frame());
}

void UIWindow::makeKeyAndVisible()
{
    ASSERT_MAIN_THREAD();
    m_hidden = false;
    if (auto* application = UIApplication::sharedApplication())
        application->setKeyWindow(this);
}

bool UIWindow::isKeyWindow() const
{
    auto* application = UIApplication::sharedApplication();
    return application && application->keyWindow() == this;
}
