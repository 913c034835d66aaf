#pragma once

#include "Foundation/NSURL.h"

#include <string>

// The dynamic-links part. Once after the app is installed it searches for a
// link that was pending for the app when it was installed, and opens what it
// found (or that it found nothing) as a URL of the app's dynamic-link scheme,
// with empty options. Info.plist's FirebaseDynamicLinksPendingSearchEnabled
// = NO switches the search off. "Once" is remembered in the app's data
// folder, $XDG_DATA_HOME/<bundle identifier> (by default under
// ~/.local/share); when that cannot be written, the search is skipped.
class FirebaseDynamicLinks {
public:
    // Starts the search when it is due; its result arrives later on the main queue.
    static void startPendingLinkSearch();
    // The custom scheme of the app's dynamic links: Info.plist's
    // FirebaseDynamicLinksCustomScheme, or else the bundle identifier.
    static std::string customScheme();
    // Whether the URL is of that scheme, in any letter case.
    static bool isDynamicLink(NSURL*);
};
