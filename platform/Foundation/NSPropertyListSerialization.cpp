/*
 * Reads property lists through libplist in a fixed order: size checks, the bounds measure from
 * PropertyListBounds, parsing, a scan for text holding a zero byte, and then conversion of the
 * library's node tree into platform objects. Each refusal becomes an NSCocoaErrorDomain error with
 * code 3840 whose description names the reason. The tree is freed by its owner once conversion
 * ends, and each string or buffer the library hands back is freed with free.
 */
#include "Foundation/NSPropertyListSerialization.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/PropertyListBounds.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace {

// Releases memory that the library allocated with malloc: strings, data buffers and the dictionary
// iterator.
struct FreeWithFree {
    void operator()(void* memory) const { std::free(memory); }
};
using MallocedText = std::unique_ptr<char, FreeWithFree>;

struct FreePlist {
    void operator()(plist_t node) const { plist_free(node); }
};

// The code the platform gives a property list that cannot be read.
constexpr int64_t propertyListReadCorruptError = 3840;

// Seconds between 1970-01-01 and the property lists' epoch, 2001-01-01.
constexpr double referenceDateOffset = 978307200;

// The list was measured before the library read it, so this recursion is as
// deep as maximumNestingDepth at most.
RefPtr<objc::Object> convert(plist_t node)
{
    // A node type with no case here reaches the default and yields nil, which makes the whole read
    // fail.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return NSNumber::create(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return NSNumber::create(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return NSNumber::create(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* raw = nullptr;
        plist_get_string_val(node, &raw);
        MallocedText text(raw);
        // When the library hands back no string, the result is empty text rather than a failure.
        return NSString::create(text ? text.get() : "");
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        MallocedText bytes(raw);
        auto* begin = reinterpret_cast<const uint8_t*>(bytes.get());
        // A null buffer gives empty data, whatever length the library reported.
        return NSData::create(std::vector<uint8_t>(begin, begin + (begin ? length : 0)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Date seconds count from 2001, so the offset moves them to 1970: seconds 0 with
        // microseconds 500000 gives 978307200.5.
        return NSDate::create(referenceDateOffset + seconds + microseconds / 1e6);
    }
    case PLIST_ARRAY: {
        std::vector<RefPtr<objc::Object>> items;
        for (uint32_t i = 0, size = plist_array_get_size(node); i < size; ++i) {
            auto item = convert(plist_array_get_item(node, i));
            // One value that cannot be converted, anywhere below, makes the whole list nil, so no
            // partial collection is ever returned.
            if (!item)
                return nullptr;
            items.push_back(std::move(item));
        }
        return NSArray::create(std::move(items));
    }
    case PLIST_DICT: {
        NSDictionary::Entries entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        std::unique_ptr<void, FreeWithFree> iteratorOwner(iterator);
        while (true) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &rawKey, &value);
            MallocedText key(rawKey);
            // The iterator signals the end with a null value; the key from that last step is still
            // freed by its owner.
            if (!value)
                break;
            auto object = convert(value);
            if (!object || !key)
                return nullptr;
            // A repeated key keeps the last value read for it.
            entries.insert_or_assign(key.get(), std::move(object));
        }
        return NSDictionary::create(std::move(entries));
    }
    default:
        return nullptr;
    }
}

// libplist's binary reader keeps a UTF-16 string's U+0000 inside the text it
// builds, and its own getters then abort the process on that string or key.
// Its XML writer copies every string and key whole, so a zero byte in what it
// writes finds such text before any getter is asked for it.
bool holdsTextWithZeroByte(plist_t root)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::unique_ptr<char, decltype(&plist_to_xml_free)> owner(xml, plist_to_xml_free);
    // A failed XML conversion counts as a hit, so such a list is refused rather than converted.
    return !xml || std::memchr(xml, 0, length);
}

RefPtr<NSError> readError(std::string reason)
{
    return NSError::create("NSCocoaErrorDomain", propertyListReadCorruptError,
        NSDictionary::create(
            { { std::string(NSError::localizedDescriptionKey), NSString::create(std::move(reason)) } }));
}

}

RefPtr<objc::Object> NSPropertyListSerialization::propertyListWithData(
    std::string_view bytes, RefPtr<NSError>* error)
{
    auto refuse = [&](std::string reason) -> RefPtr<objc::Object> {
        if (error)
            *error = readError(std::move(reason));
        return nullptr;
    };
    if (bytes.empty())
        return refuse("it is empty");
    // plist_from_memory takes a 32-bit length, so any longer input is refused before the narrowing
    // cast below.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return refuse("it is larger than 4 GiB");
    // Measured on the raw bytes first, so the library never parses a list that is nested too deep,
    // holds too many values or holds too much text and data.
    if (auto reason = propertyListBeyondBounds(bytes))
        return refuse(std::move(*reason));
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return refuse("it is not a property list");
    // Owned only after the null check; from here on, every return frees the tree.
    std::unique_ptr<void, FreePlist> owner(root);
    // Must run before convert, because convert calls the string getters that such text would make
    // abort.
    if (holdsTextWithZeroByte(root))
        return refuse("it holds text with a zero character");
    auto list = convert(root);
    if (!list)
        return refuse("it holds a value of a type that has no object");
    return list;
}
