#pragma once

#include "Foundation/NSDictionary.h"

#include <cstdint>
#include <string>

// A failure reported as a value: its domain, a code within it, and details.
class NSError final : public objc::Object {
public:
    static constexpr std::string_view localizedDescriptionKey = "NSLocalizedDescription";

    static Ref<NSError> create(std::string domain, int64_t code, RefPtr<NSDictionary> userInfo = nullptr);

    const std::string& domain() const { return m_domain; }
    int64_t code() const { return m_code; }
    NSDictionary* userInfo() const { return m_userInfo.get(); }
    // The description under NSLocalizedDescription, or a generic one made from domain and code.
    std::string localizedDescription() const;

private:
    NSError(std::string domain, int64_t code, const RefPtr<NSDictionary>& userInfo);

    std::string m_domain;
    int64_t m_code;
    RefPtr<NSDictionary> m_userInfo;
};
