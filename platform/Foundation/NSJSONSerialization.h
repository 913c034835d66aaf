#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

#include <nlohmann/json.hpp>

// Converts between JSON values and the platform's objects: objects become
// NSDictionary, arrays NSArray, strings NSString, numbers and booleans
// NSNumber, null NSNull. A value nested deeper than maximumNestingDepth also
// becomes NSNull, so that hostile input cannot exhaust the stack. Going back,
// a URL becomes its absolute string, data its lowercase hexadecimal text and
// a date its seconds since 1970.
class NSJSONSerialization {
public:
    static RefPtr<objc::Object> objectWithJSON(const nlohmann::json&);
    static nlohmann::json JSONWithObject(const objc::Object*);
};
