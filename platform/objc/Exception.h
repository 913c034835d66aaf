#pragma once

#include <exception>
#include <string>

// The platform's exception: a name that says what kind of failure it is and
// a reason for whoever reads the crash report.
class NSException : public std::exception {
public:
    NSException(std::string name, std::string reason);

    [[noreturn]] static void raise(std::string name, std::string reason);

    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_reason.c_str(); }

private:
    std::string m_name;
    std::string m_reason;
};
