/*
 * Defines the single main screen, created on first use and never freed.
 */
#include "UIKit/UIScreen.h"

UIScreen& UIScreen::mainScreen()
{
    static auto& screen = *new UIScreen;
    return screen;
}
