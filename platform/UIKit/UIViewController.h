/*
 * Declares UIViewController, made through create; it starts with no view and keeps a counted
 * reference to the view it is given.
 */
#pragma once

#include "UIKit/UIView.h"

// Manages one view, which it owns.
class UIViewController : public UIResponder {
    OBJC_CLASS(UIViewController)
public:
    static Ref<UIViewController> create() { return adoptRef(new UIViewController); }

    UIView* view() const { return m_view.get(); }
    void setView(UIView* view) { m_view = view; }

protected:
    UIViewController() = default;

private:
    RefPtr<UIView> m_view;
};
