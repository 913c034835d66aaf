#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The property-list library recurses over a list's nesting, and builds a
// binary list's shared value anew for every reference to it, so a small
// hostile list can exhaust the stack, the memory or the time. A list is
// therefore measured first, without recursion and without building it: no
// value nested deeper than maximumNestingDepth, and in all no more values
// (keys included) and no more text and data than these, a shared value
// counted every time it is referenced.
inline constexpr size_t maximumPropertyListValues = 100'000;
inline constexpr size_t maximumPropertyListTextAndDataBytes = 16 << 20;

// Why the list cannot be handed to the library (beyond a bound, or not
// readable as a property list), or nothing when it can.
std::optional<std::string> propertyListBeyondBounds(std::string_view bytes);
