#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Why a field of a feed line was refused.
struct FeedFieldError {
    std::string reason;
};

// The field `name` of a feed line, which must be present and of `type`
// (an integer type accepts any whole number that a signed 64-bit integer
// holds, so that the field may be read as int64_t). Throws FeedFieldError.
const nlohmann::json& requireField(
    const nlohmann::json& line, const char* name, nlohmann::json::value_t type);
// The same for a field that may be absent or null, which gives nullptr.
const nlohmann::json* optionalField(
    const nlohmann::json& line, const char* name, nlohmann::json::value_t type);
