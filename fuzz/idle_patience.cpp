#include "Foundation/IdlePatience.h"
#include "FuzzCheck.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

// Any text read as the idle wait is a wait within its bounds, or none.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace std::chrono_literals;
    auto patience = readIdlePatience({ reinterpret_cast<const char*>(data), size });
    if (patience)
        fuzzCheck(*patience >= 10ms && *patience <= 3600s, "a wait within its bounds");
    return 0;
}
