#include "Firebase/FirebaseConfiguration.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NestingDepth.h"
#include "Foundation/PropertyListBounds.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <plist/plist.h>
#include <string_view>
#include <vector>

// A list that the measure lets through is, as the library reads it, no
// deeper and no larger than the bounds: were the measure to read the format
// otherwise, a hostile list could pass it.
static void checkTheMeasureAgainstTheLibrary(std::string_view bytes)
{
    if (bytes.empty() || propertyListBeyondBounds(bytes))
        return;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    struct Node {
        plist_t node;
        int depth;
    };
    std::vector<Node> pending;
    if (root)
        pending.push_back({ root, 0 });
    size_t values = 0;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        fuzzCheck(depth <= maximumNestingDepth, "the measure lets no list through nested beyond the bound");
        fuzzCheck(
            ++values <= maximumPropertyListValues, "the measure lets no list through beyond its values");
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            for (uint32_t i = 0, size = plist_array_get_size(node); i < size; ++i)
                pending.push_back({ plist_array_get_item(node, i), depth + 1 });
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            while (true) {
                plist_t value = nullptr;
                plist_dict_next_item(node, iterator, nullptr, &value);
                if (!value)
                    break;
                ++values;
                pending.push_back({ value, depth + 1 });
            }
            std::free(iterator);
        }
    }
    plist_free(root);
}

// Any bytes read as a property list give an object or nil, and whatever
// configuring the Firebase library reads from such a dictionary is read
// safely. The identifier check also gets the raw bytes, which reach it far
// more often than a dictionary holding them would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkTheMeasureAgainstTheLibrary(bytes);
    isValidFirebaseApplicationIdentifier(bytes);
    auto configuration
        = dynamicDowncast<NSDictionary>(NSPropertyListSerialization::propertyListWithData(bytes));
    if (!configuration)
        return 0;
    if (auto* identifier = configuration->objectForKey<NSString>("ApplicationID"))
        isValidFirebaseApplicationIdentifier(identifier->string());
    return 0;
}
