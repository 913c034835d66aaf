#include "Foundation/NSURL.h"

#include <algorithm>
#include <cctype>
#include <string_view>

static bool isSchemeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

static bool isURLCharacter(char c)
{
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return std::isalnum(static_cast<unsigned char>(c)) || allowed.find(c) != std::string_view::npos;
}

static bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c));
}

RefPtr<NSURL> NSURL::URLWithString(std::string_view text)
{
    auto colon = text.find(':');
    // The scheme must be nonempty and start with a letter, so "1http:x" and ":x" are refused.
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return nullptr;
    for (size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i]))
            return nullptr;
    }
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (!isURLCharacter(text[i]))
            return nullptr;
        // A '%' needs two hexadecimal digits after it: "a:%2" and "a:%zz" are refused, and "a:%41"
        // is accepted.
        if (text[i] == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return nullptr;
    }
    return adoptRef(new NSURL(std::string(text)));
}

RefPtr<NSURL> NSURL::fileURLWithPath(std::string_view absolutePath)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (char c : absolutePath) {
        if (isURLCharacter(c) && c != '%' && c != '?' && c != '#') {
            text += c;
            continue;
        }
        auto byte = static_cast<unsigned char>(c);
        text += '%';
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    return adoptRef(new NSURL(std::move(text)));
}

bool NSURL::hasScheme(std::string_view lowercaseScheme) const
{
    auto colon = m_string.find(':');
    // Comparing the colon's position with the scheme's length first rejects "files:" when asked
    // for "file"; with no colon, npos never equals a length.
    return colon == lowercaseScheme.size()
        && std::ranges::equal(std::string_view(m_string).substr(0, colon), lowercaseScheme,
            [](char c, char lowercase) { return std::tolower(static_cast<unsigned char>(c)) == lowercase; });
}

std::string NSURL::path() const
{
    std::string_view rest(m_string);
    // Skips the scheme and its colon; both factories produce text that holds a colon.
    rest.remove_prefix(rest.find(':') + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
    }
    // Query and fragment are dropped.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string decoded;
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape is decoded only when two characters follow the '%': "/a%20b" gives "/a b".
        if (rest[i] == '%' && i + 2 < rest.size()) {
            decoded += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    return decoded;
}

std::string NSURL::lastPathComponent() const
{
    auto filePath = path();
    // With no '/', rfind gives npos and npos + 1 wraps to 0, which keeps the whole path;
    // "/a/b.txt" gives "b.txt" and "/a/" gives "".
    return filePath.substr(filePath.rfind('/') + 1);
}
