/*
 * Builds NSException values and throws them by value from raise.
 */
#include "objc/Exception.h"

NSException::NSException(std::string name, std::string reason)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
{
}

void NSException::raise(std::string name, std::string reason)
{
    throw NSException(std::move(name), std::move(reason));
}
