#pragma once

#include <nlohmann/json.hpp>

// Whether two JSON trees are the same, down to each number's kind and each
// object's order of names: nlohmann's == takes 1, 1u and 1.0 for equal.
inline bool sameJSONTree(const nlohmann::json& a, const nlohmann::json& b)
{
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        for (auto it = a.begin(), other = b.begin(); it != a.end(); ++it, ++other) {
            if (it.key() != other.key() || !sameJSONTree(*it, *other))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameJSONTree(a[i], b[i]))
                return false;
        }
        return true;
    }
    return a == b;
}
