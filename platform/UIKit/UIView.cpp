/*
 * Registers UIView with the object model when the program loads.
 */
#include "UIKit/UIView.h"

OBJC_DEFINE_CLASS(UIView)
