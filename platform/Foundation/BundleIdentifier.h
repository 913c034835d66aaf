#pragma once

#include <string_view>

// Whether `identifier` is a bundle identifier: dot-separated parts of ASCII
// letters, digits and '-', none of them empty, short enough to name a
// folder. Only such an identifier may stand in a path.
bool isValidBundleIdentifier(std::string_view identifier);
