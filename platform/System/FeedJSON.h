#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// A feed line's JSON text as a tree, or nothing when it is not one JSON
// value. It accepts and reads exactly what nlohmann's reader does (a leading
// byte-order mark, any nesting, the last of repeated names), but refuses a
// zero byte, which that reader takes for the end of the text; and it keeps
// its working buffers per thread, so a line costs little beyond its tree.
std::optional<nlohmann::json> readFeedJSON(std::string_view text);
