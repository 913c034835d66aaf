/*
 * Keeps one map-service key behind a lock. The key can be set only once and is never emptied. No
 * map view is made until a key is held.
 */
#include "Maps/MapServices.h"

#include "Foundation/NSLog.h"
#include "Maps/MapView.h"
#include "objc/Exception.h"

#include <mutex>
#include <string>

// Never destroyed: a map may still be made on another thread while the process exits.
static std::mutex& s_lock = *new std::mutex;
static std::string& s_key = *new std::string;

bool MapServices::provideAPIKey(std::string_view key)
{
    std::scoped_lock locker(s_lock);
    // The empty-key test comes first, so an empty key is refused even when no key is held yet.
    if (key.empty()) {
        NSLog("Maps: provideAPIKey: was given an empty key; it was not stored");
        return false;
    }
    if (!s_key.empty()) {
        NSLog("Maps: provideAPIKey: may be called only once; the key held before is kept");
        return false;
    }
    s_key = key;
    return true;
}

bool MapServices::hasAPIKey()
{
    std::scoped_lock locker(s_lock);
    return !s_key.empty();
}

Ref<MapView> MapView::create(CGRect frame)
{
    // An empty string stands for "no key": provideAPIKey never stores one, so this test alone
    // tells whether a key was given.
    if (!MapServices::hasAPIKey())
        NSException::raise("MapServicesMissingKeyException",
            "The map kit has no key: provideAPIKey: must be called with a valid key before any map is made.");
    return adoptRef(new MapView(frame));
}
