#pragma once

#include <string_view>

// The map kit's credentials for the map service.
class MapServices {
public:
    // Stores the key for every map view made later. Refused with a warning in
    // the system log, keeping what was held, when the key is empty or a key
    // was already given; the answer says whether it was stored.
    static bool provideAPIKey(std::string_view key);
    static bool hasAPIKey();
};
