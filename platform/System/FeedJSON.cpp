/*
 * A JSON reader for feed lines that builds an nlohmann tree without recursion. read keeps a
 * pointer to the slot the next value goes into and a stack of containers still open. After each
 * complete value, it either closes containers or moves to the next member's slot. String text is
 * checked for escapes and well-formed UTF-8 and gathered in a scratch buffer, which number parsing
 * also uses. readFeedJSON lends both buffers per thread.
 */
#include "System/FeedJSON.h"

#include "System/HexadecimalDigit.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using Json = nlohmann::json;

namespace {

class FeedJSONReader {
public:
    // The reader holds references to the caller's buffers and pointers into `text`, which must
    // outlive it.
    FeedJSONReader(std::string_view text, std::string& scratch, std::vector<Json*>& open)
        : m_at(text.data())
        , m_end(text.data() + text.size())
        , m_scratch(scratch)
        , m_open(open)
    {
    }

    std::optional<Json> read()
    {
        static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        // A leading 0xEF byte must begin the whole three-byte mark; otherwise the line is refused.
        if (m_at < m_end && *m_at == byteOrderMark[0]) {
            if (std::string_view(m_at, m_end).substr(0, 3) != byteOrderMark)
                return std::nullopt;
            m_at += 3;
        }
        Json root;
        // The stack is reused across lines and may hold pointers left by a line that failed
        // midway.
        m_open.clear();
        // Iterative, as nlohmann's reader is: nesting is bounded only by the line's length.
        Json* target = &root;
        for (;;) {
            auto read = readValue(*target);
            if (read == Read::Failed)
                return std::nullopt;
            // An empty container closes at once: for "[]", ']' follows the opening, and control
            // falls into the closing loop below.
            if (read == Read::Opened) {
                skipSpace();
                if (m_at < m_end && *m_at == closingOf(*target)) {
                    ++m_at;
                } else {
                    // A pointer to an open container stays valid, because only the innermost open
                    // container gains members; its parent's array cannot grow and move it until it
                    // is popped.
                    m_open.push_back(target);
                    if (!nextMember(*target, target))
                        return std::nullopt;
                    continue;
                }
            }
            // After each complete value: close what ends here, or take a comma and the next slot.
            // For "[1,[2]]", after 2 the inner ']' pops, the outer ']' pops, and the stack is
            // empty.
            for (;;) {
                skipSpace();
                if (m_open.empty()) {
                    // Only whitespace may follow the root value.
                    if (m_at != m_end)
                        return std::nullopt;
                    return root;
                }
                Json& container = *m_open.back();
                if (m_at < m_end && *m_at == closingOf(container)) {
                    ++m_at;
                    m_open.pop_back();
                    continue;
                }
                // For "[1,]", the comma gives a slot, then readValue meets ']' and readNumber
                // refuses it, so a trailing comma fails.
                if (m_at == m_end || *m_at++ != ',')
                    return std::nullopt;
                if (!nextMember(container, target))
                    return std::nullopt;
                break;
            }
        }
    }

private:
    void skipSpace()
    {
        // Only JSON's four whitespace bytes are skipped.
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool consume(std::string_view word)
    {
        // substr clips at the end of the text, so a short tail compares unequal instead of being
        // read past.
        if (std::string_view(m_at, m_end).substr(0, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // Reads a scalar whole, or only the opening of a container.
    enum class Read { Failed, Scalar, Opened };
    static Read outcome(bool read) { return read ? Read::Scalar : Read::Failed; }
    static char closingOf(const Json& container) { return container.is_object() ? '}' : ']'; }

    Read readValue(Json& value)
    {
        skipSpace();
        if (m_at == m_end)
            return Read::Failed;
        switch (*m_at) {
        case '{':
            ++m_at;
            value = Json::object();
            return Read::Opened;
        case '[':
            ++m_at;
            value = Json::array();
            return Read::Opened;
        case '"':
            ++m_at;
            if (!readString())
                return Read::Failed;
            value = m_scratch;
            return Read::Scalar;
        case 't':
            // The value is set before the word is checked; if the check fails, the whole read
            // fails and the value is never used.
            value = true;
            return outcome(consume("true"));
        case 'f':
            value = false;
            return outcome(consume("false"));
        case 'n':
            value = nullptr;
            return outcome(consume("null"));
        default:
            // Any other byte goes to readNumber, which refuses whatever does not start a number.
            return outcome(readNumber(value));
        }
    }

    bool nextMember(Json& container, Json*& target)
    {
        if (container.is_array()) {
            // The new element is null until readValue fills it.
            target = &container.get_ref<Json::array_t&>().emplace_back();
            return true;
        }
        skipSpace();
        if (m_at == m_end || *m_at++ != '"' || !readString())
            return false;
        skipSpace();
        if (m_at == m_end || *m_at++ != ':')
            return false;
        // A repeated name keeps its last value, as nlohmann's reader does.
        target = &container.get_ref<Json::object_t&>()[m_scratch];
        return true;
    }

    std::optional<char32_t> readEscapedUnit()
    {
        if (m_end - m_at < 4)
            return std::nullopt;
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hexadecimalDigitValue(*m_at++);
            if (digit < 0)
                return std::nullopt;
            // For "00e9", the unit is 0xE9.
            unit = unit << 4 | static_cast<char32_t>(digit);
        }
        return unit;
    }

    // For U+00E9, 0xE9 >> 6 = 3 gives lead 0xC3, and 0xE9 & 0x3F = 0x29 gives 0xA9.
    void appendUTF8(char32_t codePoint)
    {
        if (codePoint < 0x80) {
            m_scratch.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            m_scratch.push_back(static_cast<char>(0xC0 | codePoint >> 6));
            m_scratch.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            m_scratch.push_back(static_cast<char>(0xE0 | codePoint >> 12));
            m_scratch.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
            m_scratch.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            m_scratch.push_back(static_cast<char>(0xF0 | codePoint >> 18));
            m_scratch.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
            m_scratch.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
            m_scratch.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }

    bool readEscape()
    {
        if (m_at == m_end)
            return false;
        switch (*m_at++) {
        case '"':
            m_scratch.push_back('"');
            return true;
        case '\\':
            m_scratch.push_back('\\');
            return true;
        case '/':
            m_scratch.push_back('/');
            return true;
        case 'b':
            m_scratch.push_back('\b');
            return true;
        case 'f':
            m_scratch.push_back('\f');
            return true;
        case 'n':
            m_scratch.push_back('\n');
            return true;
        case 'r':
            m_scratch.push_back('\r');
            return true;
        case 't':
            m_scratch.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        auto unit = readEscapedUnit();
        // A low surrogate with no high one before it is refused.
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF))
            return false;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (!consume("\\u"))
                return false;
            auto low = readEscapedUnit();
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return false;
            appendUTF8(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
            return true;
        }
        appendUTF8(*unit);
        return true;
    }

    // A well-formed UTF-8 sequence after its lead byte: the second byte's range rules out overlong
    // forms, surrogates and code points beyond U+10FFFF.
    bool readMultibyte(uint8_t lead)
    {
        int continuations;
        uint8_t lowest = 0x80;
        uint8_t highest = 0xBF;
        // Leads 0xC0 and 0xC1 would only encode overlong forms, so two-byte sequences start at
        // 0xC2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            // After 0xE0, a second byte below 0xA0 would be overlong; after 0xED, one above 0x9F
            // would encode a surrogate.
            lowest = lead == 0xE0 ? 0xA0 : 0x80;
            highest = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            lowest = lead == 0xF0 ? 0x90 : 0x80;
            // After 0xF0, the second byte starts at 0x90; after 0xF4, it ends at 0x8F, which caps
            // the code point at U+10FFFF.
            highest = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (m_end - m_at < continuations)
            return false;
        for (int i = 0; i < continuations; ++i) {
            auto byte = static_cast<uint8_t>(m_at[i]);
            if (byte < lowest || byte > highest)
                return false;
            // Only the second byte has a narrowed range; later bytes take any continuation value.
            lowest = 0x80;
            highest = 0xBF;
        }
        m_scratch.push_back(static_cast<char>(lead));
        m_scratch.append(m_at, continuations);
        m_at += continuations;
        return true;
    }

    // The text of a string whose opening quote was read, into the scratch buffer.
    bool readString()
    {
        m_scratch.clear();
        for (;;) {
            // Plain text is copied a run at a time.
            const char* run = m_at;
            // A run stops at a control byte, a non-ASCII byte, a quote or a backslash; each is
            // handled one at a time below.
            while (m_at < m_end && static_cast<uint8_t>(*m_at) >= 0x20 && static_cast<uint8_t>(*m_at) < 0x80
                && *m_at != '"' && *m_at != '\\')
                ++m_at;
            m_scratch.append(run, m_at);
            if (m_at == m_end)
                return false;
            auto byte = static_cast<uint8_t>(*m_at++);
            if (byte == '"')
                return true;
            if (byte == '\\') {
                if (!readEscape())
                    return false;
            } else if (byte < 0x20 || !readMultibyte(byte)) {
                return false;
            }
        }
    }

    bool readDigits()
    {
        const char* start = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at != start;
    }

    // A number as nlohmann's reader takes it: a whole number as unsigned, or as signed when negative, while
    // it fits; anything else as floating point, which must be finite.
    bool readNumber(Json& value)
    {
        const char* start = m_at;
        bool negative = m_at < m_end && *m_at == '-';
        if (negative)
            ++m_at;
        if (m_at == m_end)
            return false;
        // A leading zero stands alone: for "01", the number ends after 0, and the '1' fails the
        // structure check in read.
        if (*m_at == '0')
            ++m_at;
        else if (*m_at < '1' || *m_at > '9' || !readDigits())
            return false;
        bool whole = true;
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            whole = false;
            if (!readDigits())
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            whole = false;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!readDigits())
                return false;
        }
        // A whole number goes to int64_t when negative, otherwise to uint64_t. If it overflows, it
        // falls through to floating point: "18446744073709551616" becomes about 1.8e19.
        if (whole) {
            if (negative) {
                int64_t number;
                if (std::from_chars(start, m_at, number).ec == std::errc()) {
                    value = number;
                    return true;
                }
            } else {
                uint64_t number;
                if (std::from_chars(start, m_at, number).ec == std::errc()) {
                    value = number;
                    return true;
                }
            }
        }
        // strtod needs a terminated string, and `text` is a view, so the digits are copied into
        // scratch.
        m_scratch.assign(start, m_at);
        double number = std::strtod(m_scratch.c_str(), nullptr);
        // For "1e400", strtod gives infinity, and the line is refused.
        if (!std::isfinite(number))
            return false;
        value = number;
        return true;
    }

    const char* m_at;
    const char* m_end;
    std::string& m_scratch;
    std::vector<Json*>& m_open;
};

}

std::optional<Json> readFeedJSON(std::string_view text)
{
    // Kept by the thread: every feed line reuses them. A line is at most 1 MiB, so they stay bounded.
    thread_local std::string scratch;
    thread_local std::vector<Json*> open;
    return FeedJSONReader(text, scratch, open).read();
}
