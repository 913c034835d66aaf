/*
 * Declares UIView, made only through create, which adopts the new view's single reference. Its
 * frame defaults to the empty rectangle at the origin, and it holds a counted reference to its
 * background colour, which may be nil.
 */
#pragma once

#include "UIKit/UIColor.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIResponder.h"

// A rectangle on screen with a background colour.
class UIView : public UIResponder {
    OBJC_CLASS(UIView)
public:
    static Ref<UIView> create(CGRect frame = {}) { return adoptRef(new UIView(frame)); }

    CGRect frame() const { return m_frame; }
    void setFrame(CGRect frame) { m_frame = frame; }
    UIColor* backgroundColor() const { return m_backgroundColor.get(); }
    void setBackgroundColor(UIColor* color) { m_backgroundColor = color; }

protected:
    explicit UIView(CGRect frame)
        : m_frame(frame)
    {
    }

private:
    CGRect m_frame;
    RefPtr<UIColor> m_backgroundColor;
};
