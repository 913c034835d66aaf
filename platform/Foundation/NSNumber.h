/*
 * Holds a bool, an int64_t or a double and converts on demand with std::visit, whichever of the
 * three was stored.
 */
#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

#include <cstdint>
#include <variant>

// A boxed boolean, integer or real number.
class NSNumber final : public objc::Object {
public:
    using Value = std::variant<bool, int64_t, double>;

    static Ref<NSNumber> create(Value value) { return adoptRef(new NSNumber(value)); }

    const Value& value() const { return m_value; }
    bool isBoolean() const { return std::holds_alternative<bool>(m_value); }
    bool boolValue() const;
    int64_t integerValue() const;
    double doubleValue() const;

private:
    explicit NSNumber(Value value)
        : m_value(value)
    {
    }
    Value m_value;
};

inline bool NSNumber::boolValue() const
{
    // Any nonzero value is true, so 0.5 gives true and 0.0 gives false.
    return std::visit([](auto v) { return v != 0; }, m_value);
}

inline int64_t NSNumber::integerValue() const
{
    // A double is truncated toward zero: 2.9 gives 2 and -2.9 gives -2; true gives 1.
    return std::visit([](auto v) { return static_cast<int64_t>(v); }, m_value);
}

inline double NSNumber::doubleValue() const
{
    // An integer beyond 2^53 rounds to the nearest double it can be stored as.
    return std::visit([](auto v) { return static_cast<double>(v); }, m_value);
}
