#include "System/FeedFields.h"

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

const Json& requireField(const Json& line, const char* name, Json::value_t type)
{
    auto it = line.find(name);
    if (it == line.end())
        throw FeedFieldError { std::string("missing field '") + name + "'" };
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
