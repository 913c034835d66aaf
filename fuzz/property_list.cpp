#include "Firebase/FirebaseConfiguration.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Any bytes read as a property list give an object or nil, and whatever
// configuring the Firebase library reads from such a dictionary is read
// safely. The identifier check also gets the raw bytes, which reach it far
// more often than a dictionary holding them would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    isValidFirebaseApplicationIdentifier(bytes);
    auto configuration
        = dynamicDowncast<NSDictionary>(NSPropertyListSerialization::propertyListWithData(bytes));
    if (!configuration)
        return 0;
    if (auto* identifier = configuration->objectForKey<NSString>("ApplicationID"))
        isValidFirebaseApplicationIdentifier(identifier->string());
    return 0;
}
