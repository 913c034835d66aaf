#pragma once

#include "UIKit/UIViewController.h"

// A top-level view that shows its root view controller's view, sized to the
// window, and that can be the app's key window.
class UIWindow final : public UIView {
public:
    static Ref<UIWindow> initWithFrame(CGRect frame) { return adoptRef(new UIWindow(frame)); }

    UIViewController* rootViewController() const { return m_rootViewController.get(); }
    void setRootViewController(UIViewController*);
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isHidden() const { return m_hidden; }

private:
    explicit UIWindow(CGRect frame)
        : UIView(frame)
    {
    }
    RefPtr<UIViewController> m_rootViewController;
    bool m_hidden { true };
};
