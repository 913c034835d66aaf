#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Text crossing between the native side, which holds UTF-8, and the engine,
// which holds UTF-16 code units. Neither direction cuts or drops text: what
// is not valid in its encoding becomes U+FFFD, the replacement character.

// Each maximal ill-formed subsequence becomes one U+FFFD, as a browser
// decodes a script; U+0000 is kept.
std::vector<uint16_t> utf16FromUTF8(std::string_view);
// The same into `result`, whose buffer is reused.
void utf16FromUTF8(std::string_view, std::vector<uint16_t>& result);

// A lone surrogate becomes U+FFFD.
std::string utf8FromUTF16(std::span<const uint16_t>);

// The engine's JSON writer escapes a lone surrogate ("\ud800"), which a
// strict JSON reader refuses: such an escape becomes the escape of U+FFFD.
std::string withLoneSurrogateEscapesReplaced(std::string_view json);
