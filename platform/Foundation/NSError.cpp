/*
 * Builds errors that keep their own copy of the userInfo table, so later changes to a caller's
 * mutable dictionary never reach the error.
 */
#include "Foundation/NSError.h"

#include "Foundation/NSString.h"

Ref<NSError> NSError::create(std::string domain, int64_t code, RefPtr<NSDictionary> userInfo)
{
    return adoptRef(new NSError(std::move(domain), code, std::move(userInfo)));
}

NSError::NSError(std::string domain, int64_t code, const RefPtr<NSDictionary>& userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(userInfo ? userInfo->copy() : NSDictionary::create())
{
}

std::string NSError::localizedDescription() const
{
    // A description stored as anything other than NSString is ignored, and the generic text is
    // used.
    if (auto* description = m_userInfo->objectForKey<NSString>(localizedDescriptionKey))
        return description->string();
    return "The operation couldn't be completed. (" + m_domain + " error " + std::to_string(m_code) + ".)";
}
