/*
 * Declares UIColor, whose instances come only from its static accessors because the constructor is
 * private.
 */
#pragma once

#include "objc/RefPtr.h"

#include <string>

// A named colour of the system's palette.
class UIColor final : public objc::Object {
public:
    static UIColor& systemBackgroundColor();
    static UIColor& whiteColor();

    const std::string& name() const { return m_name; }

private:
    explicit UIColor(std::string name)
        : m_name(std::move(name))
    {
    }
    std::string m_name;
};
