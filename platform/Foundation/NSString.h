#pragma once

#include "objc/Class.h"

#include <string>

// An immutable text.
class NSString final : public objc::Object {
public:
    static Ref<NSString> create(std::string value) { return adoptRef(new NSString(std::move(value))); }

    const std::string& string() const { return m_value; }

private:
    explicit NSString(std::string value)
        : m_value(std::move(value))
    {
    }
    std::string m_value;
};

// The name of a class, taken from the class itself at run time.
inline RefPtr<NSString> NSStringFromClass(const objc::Class& theClass)
{
    return NSString::create(theClass.name());
}
