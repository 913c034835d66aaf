/*
 * Reads the system clock as fractional seconds since the Unix epoch.
 */
#include "Foundation/NSDate.h"

#include <chrono>

RefPtr<NSDate> NSDate::now()
{
    using namespace std::chrono;
    return create(duration<double>(system_clock::now().time_since_epoch()).count());
}
