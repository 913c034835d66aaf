#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NestingDepth.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Any JSON value becomes objects and back. A value whose nesting stays within
// the readers' limit comes back unchanged; the count of opening brackets
// bounds its nesting without walking the tree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded())
        return 0;
    auto object = NSJSONSerialization::objectWithJSON(json);
    fuzzCheck(static_cast<bool>(object), "every JSON value becomes an object");
    auto back = NSJSONSerialization::JSONWithObject(object.get());
    auto openings = std::ranges::count_if(bytes, [](char c) { return c == '[' || c == '{'; });
    if (openings <= maximumNestingDepth)
        fuzzCheck(back == json, "a value within the nesting limit comes back unchanged");
    return 0;
}
