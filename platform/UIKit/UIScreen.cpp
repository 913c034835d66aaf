#include "UIKit/UIScreen.h"

RefPtr<UIScreen> UIScreen::mainScreen()
{
    static RefPtr<UIScreen> screen = adoptRef(new UIScreen);
    return screen;
}
