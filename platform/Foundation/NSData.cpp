/*
 * Turns each byte into two lowercase hexadecimal digits, high half first, so byte 0x3A gives "3a".
 */
#include "Foundation/NSData.h"

std::string NSData::hexadecimalString() const
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(m_bytes.size() * 2);
    for (auto byte : m_bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}
