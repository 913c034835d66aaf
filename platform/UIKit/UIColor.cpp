#include "UIKit/UIColor.h"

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
