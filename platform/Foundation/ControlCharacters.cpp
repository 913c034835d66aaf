/*
 * Walks the text once, deciding by each lead byte; a multi-byte sequence is checked by
 * sequenceLength and decoded by codePoint only to choose between copying it whole and escaping it.
 */
#include "Foundation/ControlCharacters.h"

#include <cstdio>

static void appendEscape(std::string& out, const char* format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// The length of the well-formed UTF-8 sequence that starts `text`, or 0.
static size_t sequenceLength(std::string_view text)
{
    auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    // Only the lead byte's range and the continuation bytes' top two bits are checked; other lead
    // bytes give 0 and become \xNN escapes.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (!length || text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

static unsigned codePoint(std::string_view sequence)
{
    static constexpr unsigned leadBits[] = { 0, 0, 0x1F, 0x0F, 0x07 };
    unsigned value = static_cast<unsigned char>(sequence[0]) & leadBits[sequence.size()];
    for (size_t i = 1; i < sequence.size(); ++i)
        value = value << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return value;
}

std::string escapeControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[i++];
            continue;
        }
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            out += byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : "\\t";
            ++i;
            continue;
        }
        // A sequence cut off at the end gives 0, so its lead byte is escaped and the bytes after
        // it are judged on their own.
        size_t length = byte < 0x80 ? 0 : sequenceLength(text.substr(i));
        if (!length) {
            appendEscape(out, "\\x%02x", byte);
            ++i;
            continue;
        }
        auto sequence = text.substr(i, length);
        unsigned value = codePoint(sequence);
        if ((value >= 0x80 && value <= 0x9F) || value == 0x2028 || value == 0x2029)
            appendEscape(out, "\\u%04x", value);
        else
            out += sequence;
        i += length;
    }
    return out;
}
