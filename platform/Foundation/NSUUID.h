#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

#include <string>

// A random (version 4) universally unique identifier.
class NSUUID final : public objc::Object {
public:
    static RefPtr<NSUUID> UUID();

    // The canonical text form, upper-case hexadecimal in groups of 8-4-4-4-12.
    const std::string& UUIDString() const { return m_string; }

private:
    explicit NSUUID(std::string string)
        : m_string(std::move(string))
    {
    }
    std::string m_string;
};
