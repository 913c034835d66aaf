/*
 * Converts parsed JSON into platform objects by a recursion that carries a depth counter, and
 * converts objects back into JSON by testing their dynamic type. Beyond maximumNestingDepth, or
 * for a JSON kind with no matching object such as null, the reader answers the shared NSNull. The
 * writer answers JSON null for anything it does not recognise, including NSNull and a null
 * pointer, since dynamic_cast of a null pointer yields null.
 */
#include "Foundation/NSJSONSerialization.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NestingDepth.h"

static RefPtr<objc::Object> objectAtDepth(const nlohmann::json& value, int depth)
{
    // The root is depth 0, so a container at depth 64 still has its children visited, and each of
    // them, at depth 65, becomes NSNull without its own contents being read.
    if (depth > maximumNestingDepth)
        return &NSNull::null();
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        // Both sides keep their keys in order: each entry goes at the end.
        NSDictionary::Entries entries;
        for (const auto& [key, item] : value.get_ref<const nlohmann::json::object_t&>())
            entries.emplace_hint(entries.end(), key, objectAtDepth(item, depth + 1));
        return NSDictionary::create(std::move(entries));
    }
    case nlohmann::json::value_t::array: {
        std::vector<RefPtr<objc::Object>> items;
        items.reserve(value.size());
        for (const auto& item : value)
            items.push_back(objectAtDepth(item, depth + 1));
        return NSArray::create(std::move(items));
    }
    case nlohmann::json::value_t::string:
        return NSString::create(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
        return NSNumber::create(value.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return NSNumber::create(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        // An unsigned value above INT64_MAX would turn negative as int64_t, so it is kept as a
        // double instead, which loses exactness beyond 2^53.
        if (value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            return NSNumber::create(value.get<double>());
        return NSNumber::create(value.get<int64_t>());
    case nlohmann::json::value_t::number_float:
        return NSNumber::create(value.get<double>());
    // Covers JSON null and any other value kind, such as binary or discarded values.
    default:
        return &NSNull::null();
    }
}

RefPtr<objc::Object> NSJSONSerialization::objectWithJSON(const nlohmann::json& value)
{
    return objectAtDepth(value, 0);
}

nlohmann::json NSJSONSerialization::JSONWithObject(const objc::Object* object)
{
    // Tested first; NSMutableDictionary, as a subclass, also matches here.
    if (auto* dictionary = dynamic_cast<const NSDictionary*>(object)) {
        nlohmann::json::object_t result;
        for (const auto& [key, item] : dictionary->entries())
            result.emplace_hint(result.end(), key, JSONWithObject(item.get()));
        return result;
    }
    if (auto* array = dynamic_cast<const NSArray*>(object)) {
        nlohmann::json::array_t result;
        result.reserve(array->objects().size());
        for (const auto& item : array->objects())
            result.push_back(JSONWithObject(item.get()));
        return result;
    }
    if (auto* string = dynamic_cast<const NSString*>(object))
        return string->string();
    if (auto* number = dynamic_cast<const NSNumber*>(object))
        return std::visit([](auto v) { return nlohmann::json(v); }, number->value());
    if (auto* url = dynamic_cast<const NSURL*>(object))
        return url->absoluteString();
    if (auto* data = dynamic_cast<const NSData*>(object))
        return data->hexadecimalString();
    if (auto* date = dynamic_cast<const NSDate*>(object))
        return date->timeIntervalSince1970();
    return nullptr;
}
