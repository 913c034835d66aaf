#pragma once

#include "UIKit/UIGeometry.h"
#include "objc/RefPtr.h"

// The device's display: a phone-sized screen, in points.
class UIScreen final : public objc::Object {
public:
    static UIScreen& mainScreen();

    CGRect bounds() const { return { 0, 0, 390, 844 }; }

private:
    UIScreen() = default;
};
