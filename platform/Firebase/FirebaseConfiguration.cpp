/*
 * Checks only the shape of an application identifier: the "1:" prefix, then a decimal project
 * number up to the first ":ios:", then a lowercase hexadecimal hash of at least 16 digits.
 */
#include "Firebase/FirebaseConfiguration.h"

#include <algorithm>

static bool isDecimal(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// True for empty text; the caller's length check keeps an empty hash out.
static bool isLowercaseHexadecimal(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isValidFirebaseApplicationIdentifier(std::string_view identifier)
{
    static constexpr std::string_view version = "1:";
    static constexpr std::string_view platform = ":ios:";
    static constexpr size_t minimumHashLength = 16;
    if (!identifier.starts_with(version))
        return false;
    identifier.remove_prefix(version.size());
    // Example: "1:42:ios:0123456789abcdef" splits into project "42" and a 16-digit hash and
    // passes; one digit fewer fails.
    auto platformStart = identifier.find(platform);
    if (platformStart == std::string_view::npos)
        return false;
    auto projectNumber = identifier.substr(0, platformStart);
    auto hash = identifier.substr(platformStart + platform.size());
    return isDecimal(projectNumber) && hash.size() >= minimumHashLength && isLowercaseHexadecimal(hash);
}
