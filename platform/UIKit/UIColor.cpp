/*
 * Defines the two palette colours, each created once on first use and never freed.
 */
#include "UIKit/UIColor.h"

UIColor& UIColor::systemBackgroundColor()
{
    static auto& color = *new UIColor("systemBackgroundColor");
    return color;
}

UIColor& UIColor::whiteColor()
{
    static auto& color = *new UIColor("white");
    return color;
}
