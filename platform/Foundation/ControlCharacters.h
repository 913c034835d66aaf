#pragma once

#include <string>
#include <string_view>

// `text` with every control character written as an escape: \n, \r and \t,
// \xNN for the other C0 controls, DEL and bytes that are not UTF-8, and
// \uNNNN for the C1 controls and the Unicode line and paragraph separators.
// The log quotes outside text through it, so that no text can end a log line
// early, forge another, or steer a terminal.
std::string escapeControlCharacters(std::string_view text);
