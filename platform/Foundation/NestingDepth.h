#pragma once

// How deep the property-list and JSON readers follow nested arrays and
// dictionaries: deep enough for any real payload or configuration, and a
// bound on their recursion for hostile input.
inline constexpr int maximumNestingDepth = 64;
