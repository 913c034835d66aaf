/*
 * Turns the TOLMAREN_IDLE_WAIT setting into a wait in milliseconds, read and checked once per
 * process.
 */
#include "Foundation/IdlePatience.h"

#include "Foundation/NSLog.h"

#include <charconv>
#include <cstdlib>
#include <string>

static constexpr auto defaultPatience = std::chrono::seconds(5);
static constexpr double shortestSeconds = 0.01;
static constexpr double longestSeconds = 3600;

std::optional<std::chrono::milliseconds> readIdlePatience(std::string_view seconds)
{
    double value = 0;
    auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    // The whole text must be the number: "2s" or " 2" is refused.
    if (error != std::errc() || end != seconds.data() + seconds.size())
        return std::nullopt;
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(value >= shortestSeconds && value <= longestSeconds))
        return std::nullopt;
    // Fractions of a millisecond are cut off: "0.0125" gives 12 ms.
    return std::chrono::milliseconds(static_cast<long long>(value * 1000));
}

std::chrono::milliseconds idlePatience()
{
    // The static initializer runs once, so an invalid setting is logged only on the first call.
    static const auto patience = [] {
        const char* setting = std::getenv("TOLMAREN_IDLE_WAIT");
        if (!setting)
            return std::chrono::milliseconds(defaultPatience);
        if (auto patience = readIdlePatience(setting))
            return *patience;
        NSLog("TOLMAREN_IDLE_WAIT must be a number of seconds from 0.01 to 3600; waiting "
            + std::to_string(defaultPatience.count()) + " s");
        return std::chrono::milliseconds(defaultPatience);
    }();
    return patience;
}
