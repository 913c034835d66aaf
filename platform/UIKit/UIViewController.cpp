/*
 * Registers UIViewController with the object model when the program loads.
 */
#include "UIKit/UIViewController.h"

OBJC_DEFINE_CLASS(UIViewController)
