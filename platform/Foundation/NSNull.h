#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

// The one object that stands for "no value" inside collections.
class NSNull final : public objc::Object {
public:
    static NSNull& null()
    {
        static auto& shared = *new NSNull;
        return shared;
    }

private:
    NSNull() = default;
};
