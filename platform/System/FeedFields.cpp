#include "System/FeedFields.h"

#include <cmath>
#include <cstdint>

using Json = nlohmann::json;

static const char* typeName(Json::value_t type)
{
    switch (type) {
    case Json::value_t::object:
        return "an object";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::number_integer:
        return "an integer";
    case Json::value_t::boolean:
        return "a boolean";
    default:
        return "of another type";
    }
}

// Every integer field is read as a signed 64-bit integer. The JSON reader
// gives a whole number beyond it as unsigned, or as floating point (past
// 2^64, or below -2^63, which rounds to -2^63), and reading it as int64_t
// would wrap it.
static bool isWholeNumberOutOfRange(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX);
    if (!value.is_number_float())
        return false;
    double number = value.get<double>();
    return std::trunc(number) == number && (number <= -0x1p63 || number >= 0x1p63);
}

const Json& requireField(const Json& line, const char* name, Json::value_t type)
{
    auto it = line.find(name);
    if (it == line.end())
        throw FeedFieldError { std::string("missing field '") + name + "'" };
    if (type == Json::value_t::number_integer && isWholeNumberOutOfRange(*it))
        throw FeedFieldError { std::string("field '") + name
            + "' must be an integer in range (from -2^63 to 2^63-1)" };
    bool matches = it->type() == type
        || (type == Json::value_t::number_integer && it->type() == Json::value_t::number_unsigned);
    if (!matches)
        throw FeedFieldError { std::string("field '") + name + "' must be " + typeName(type) };
    return *it;
}

const Json* optionalField(const Json& line, const char* name, Json::value_t type)
{
    auto it = line.find(name);
    if (it == line.end() || it->is_null())
        return nullptr;
    return &requireField(line, name, type);
}
