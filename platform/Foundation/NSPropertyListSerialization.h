#pragma once

#include "Foundation/NSError.h"
#include "objc/Object.h"
#include "objc/RefPtr.h"

#include <string_view>

// Reads a property list, XML or binary, into dictionaries, arrays, strings,
// numbers, data and dates. Answers nil for anything that is not a readable
// property list or goes beyond the bounds in PropertyListBounds.h, and then
// sets *error, when given, to an error whose description says why.
class NSPropertyListSerialization {
public:
    static RefPtr<objc::Object> propertyListWithData(
        std::string_view bytes, RefPtr<NSError>* error = nullptr);
};
