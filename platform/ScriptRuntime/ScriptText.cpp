/*
 * Converts text between UTF-8 and UTF-16 for the script engine, putting U+FFFD in place of
 * anything ill-formed instead of failing. It also replaces lone surrogate escapes in JSON text. In
 * each direction, a leading ASCII run is copied as it is, and only the rest is encoded code point
 * by code point. utf16FromUTF8 fills the caller's vector so that a buffer can be reused, and the
 * overload that returns a vector wraps it.
 */
#include "ScriptRuntime/ScriptText.h"

#include <optional>

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isLeadSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isTrailSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUTF16(std::vector<uint16_t>& text, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        text.push_back(static_cast<uint16_t>(codePoint));
        return;
    }
    // Above U+FFFF, the code point minus 0x10000 is split into two 10-bit halves: U+1F600 leaves
    // 0xF600, which gives 0xD83D and 0xDE00.
    codePoint -= 0x10000;
    text.push_back(static_cast<uint16_t>(0xD800 + (codePoint >> 10)));
    text.push_back(static_cast<uint16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// The byte count follows the code point's size: U+00E9 is below 0x800, so it takes two bytes, 0xC3
// and 0xA9.
void appendUTF8(std::string& text, char32_t codePoint)
{
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | codePoint >> 12);
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | codePoint >> 18);
        text += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

size_t asciiRunLength(std::string_view text)
{
    size_t length = 0;
    while (length < text.size() && static_cast<uint8_t>(text[length]) < 0x80)
        ++length;
    return length;
}

// The code unit written as "\uXXXX" at `at`, if there is one.
std::optional<char32_t> escapedUnit(std::string_view json, size_t at)
{
    // An escape needs six characters: the backslash, the u and four hex digits. Fewer left at the
    // end means there is no escape.
    if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u')
        return std::nullopt;
    char32_t unit = 0;
    for (char digit : json.substr(at + 2, 4)) {
        int value;
        if (digit >= '0' && digit <= '9')
            value = digit - '0';
        else if (digit >= 'a' && digit <= 'f')
            value = digit - 'a' + 10;
        else if (digit >= 'A' && digit <= 'F')
            value = digit - 'A' + 10;
        else
            return std::nullopt;
        // Digits are read high first, so "00e9" gives 0xE9.
        unit = unit << 4 | value;
    }
    return unit;
}

}

std::vector<uint16_t> utf16FromUTF8(std::string_view text)
{
    std::vector<uint16_t> result;
    utf16FromUTF8(text, result);
    return result;
}

void utf16FromUTF8(std::string_view text, std::vector<uint16_t>& result)
{
    result.clear();
    // A conversion yields at most one UTF-16 unit per byte, because each sequence gives no more
    // units than it has bytes, and a bad lead byte gives one.
    result.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        // Most text is ASCII, which is copied a run at a time.
        const size_t run = asciiRunLength(text.substr(at));
        result.insert(result.end(), text.begin() + at, text.begin() + at + run);
        at += run;
        if (at == text.size())
            break;
        const auto lead = static_cast<uint8_t>(text[at++]);
        // The second byte's range rules out overlong forms, surrogates and code points beyond U+10FFFF.
        int continuations;
        char32_t codePoint;
        uint8_t lowest = 0x80;
        uint8_t highest = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            codePoint = lead & 0x0F;
            // After 0xE0, a second byte below 0xA0 would give an overlong form. After 0xED, a
            // second byte above 0x9F would give U+D800 to U+DFFF.
            lowest = lead == 0xE0 ? 0xA0 : 0x80;
            highest = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            codePoint = lead & 0x07;
            // After 0xF0, the second byte starts at 0x90 for the same reason. After 0xF4, it ends
            // at 0x8F so that nothing passes U+10FFFF.
            lowest = lead == 0xF0 ? 0x90 : 0x80;
            highest = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            // A byte that can never start a sequence (0x80 to 0xC1, or 0xF5 and above) becomes one
            // U+FFFD, and the next byte is read afresh.
            result.push_back(replacementCharacter);
            continue;
        }
        for (; continuations; --continuations) {
            if (at == text.size())
                break;
            const auto continuation = static_cast<uint8_t>(text[at]);
            // A missing or out-of-range byte ends the sequence without being consumed, so it is
            // read again as a new lead: E2 82 41 gives U+FFFD and then A.
            if (continuation < lowest || continuation > highest)
                break;
            codePoint = codePoint << 6 | (continuation & 0x3F);
            // Only the second byte has the narrowed range; the later ones take the full 0x80 to
            // 0xBF.
            lowest = 0x80;
            highest = 0xBF;
            ++at;
        }
        // Continuations left over mean the sequence broke off, and all the bytes it took become a
        // single U+FFFD.
        appendUTF16(result, continuations ? replacementCharacter : codePoint);
    }
}

std::string utf8FromUTF16(std::span<const uint16_t> text)
{
    // Most text is ASCII, which needs no encoding.
    size_t at = 0;
    while (at < text.size() && text[at] < 0x80)
        ++at;
    std::string result(text.begin(), text.begin() + at);
    if (at == text.size())
        return result;
    // Each remaining unit needs at most three UTF-8 bytes, and a pair needs four for two units, so
    // the size plus twice the rest is enough.
    result.reserve(text.size() + (text.size() - at) * 2);
    for (; at < text.size(); ++at) {
        char32_t codePoint = text[at];
        // A lead unit followed by a trail unit joins into one code point, so 0xD83D 0xDE00 gives
        // U+1F600; either half alone becomes U+FFFD.
        if (isLeadSurrogate(codePoint) && at + 1 < text.size() && isTrailSurrogate(text[at + 1]))
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[++at] - 0xDC00);
        else if (isLeadSurrogate(codePoint) || isTrailSurrogate(codePoint))
            codePoint = replacementCharacter;
        appendUTF8(result, codePoint);
    }
    return result;
}

std::string withLoneSurrogateEscapesReplaced(std::string_view json)
{
    std::string result;
    result.reserve(json.size());
    size_t at = 0;
    while (at < json.size()) {
        // A backslash in JSON text starts an escape, and only inside a string.
        if (json[at] != '\\') {
            result += json[at++];
            continue;
        }
        const auto unit = escapedUnit(json, at);
        if (!unit) {
            // Any other escape, such as a quote or n, is copied with its escaped character, so
            // that a backslash it escapes is not taken for a new escape.
            result.append(json.substr(at, 2));
            at += 2;
        } else if (isLeadSurrogate(*unit) && escapedUnit(json, at + 6)
            && isTrailSurrogate(*escapedUnit(json, at + 6))) {
            // A lead escape directly followed by a trail escape is a valid pair and is kept,
            // twelve characters in all.
            result.append(json.substr(at, 12));
            at += 12;
        } else if (isLeadSurrogate(*unit) || isTrailSurrogate(*unit)) {
            result += "\\ufffd";
            at += 6;
        } else {
            // An escape of any other code unit is copied unchanged.
            result.append(json.substr(at, 6));
            at += 6;
        }
    }
    return result;
}
