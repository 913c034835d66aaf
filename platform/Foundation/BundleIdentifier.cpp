#include "Foundation/BundleIdentifier.h"

// A file name's limit on the file systems the app keeps its data on.
static constexpr size_t maximumLength = 255;

bool isValidBundleIdentifier(std::string_view identifier)
{
    if (identifier.empty() || identifier.size() > maximumLength)
        return false;
    char previous = '.';
    for (char c : identifier) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.';
        if (!allowed || (c == '.' && previous == '.'))
            return false;
        previous = c;
    }
    return previous != '.';
}
