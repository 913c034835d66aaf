#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

#include <cstdint>
#include <string>
#include <vector>

// An immutable run of bytes.
class NSData final : public objc::Object {
public:
    static Ref<NSData> create(std::vector<uint8_t> bytes) { return adoptRef(new NSData(std::move(bytes))); }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    size_t length() const { return m_bytes.size(); }
    // Every byte as two lowercase hexadecimal digits, in order, with no separator.
    std::string hexadecimalString() const;

private:
    explicit NSData(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    std::vector<uint8_t> m_bytes;
};
