#pragma once

#include "objc/Class.h"

// The base of objects that take part in the app's event handling: the
// application, its delegate, views and view controllers.
class UIResponder : public virtual objc::Object {
protected:
    UIResponder() = default;
};
