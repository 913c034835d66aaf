/*
 * Turns the process arguments into the launch-options dictionary that the app's launch callback
 * receives. One pass over argv from index 1 lets each known option consume its value, or values,
 * by moving i forward. A set of option names already seen makes each later repeat skip its values.
 * A value that does not parse is logged and dropped, and the option still counts as given. The
 * result is null when nothing reached the dictionary.
 */
#include "System/LaunchOptions.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserActivity.h"
#include "UIKit/UIApplication.h"

#include <set>

// Any argument not starting with "--" counts as a value, so in "--launch-url --x" the URL option
// has no value.
static bool isOption(const char* argument)
{
    return std::string_view(argument).starts_with("--");
}

static bool isLaunchOption(std::string_view argument)
{
    return argument == "--launch-url" || argument == "--launch-activity"
        || argument == "--launch-notification";
}

RefPtr<NSDictionary> launchOptionsFromArguments(int argc, char* argv[])
{
    auto options = NSMutableDictionary::create();
    std::set<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // The value must be the next argument and must not look like an option. For "--launch-url
        // --launch-activity T", --launch-url has no value and is logged by the last branch, and
        // the loop then reads --launch-activity.
        bool hasValue = i + 1 < argc && !isOption(argv[i + 1]);
        // The insert runs only when the option has a value, and it runs for the first occurrence
        // too. So a first occurrence whose value fails to parse still makes later ones be skipped.
        if (isLaunchOption(argument) && hasValue && !given.insert(argument).second) {
            // The first one stands: a later one passes over its value, and the
            // URL that may follow an activity's type.
            i += argument == "--launch-activity" && i + 2 < argc && !isOption(argv[i + 2]) ? 2 : 1;
            NSLog("launch: " + std::string(argument) + " is given more than once; the first one is used");
        } else if (argument == "--launch-url" && hasValue) {
            // ++i consumes the value before it is parsed, so an invalid URL is dropped and not
            // read again as an argument.
            if (auto url = NSURL::URLWithString(argv[++i]))
                options->setObject_forKey(url, std::string(UIApplicationLaunchOptionsURLKey));
            else
                NSLog("launch: --launch-url is not a valid URL; launching without it");
        } else if (argument == "--launch-activity" && hasValue) {
            std::string type = argv[++i];
            RefPtr<NSURL> webpageURL;
            // The URL is taken only when the argument after the type is not an option.
            // "--launch-activity T --launch-url U" gives T no URL and leaves U to the URL option.
            if (i + 1 < argc && !isOption(argv[i + 1])) {
                webpageURL = NSURL::URLWithString(argv[++i]);
                if (!webpageURL)
                    NSLog("launch: the URL of --launch-activity is not valid; the activity has none");
            }
            // The activity is stored with a null webpage URL when the URL was absent or invalid.
            options->setObject_forKey(
                NSDictionary::create({
                    { std::string(UIApplicationLaunchOptionsUserActivityTypeKey), NSString::create(type) },
                    { std::string(UIApplicationLaunchOptionsUserActivityKey),
                        NSUserActivity::create(type, webpageURL) },
                }),
                std::string(UIApplicationLaunchOptionsUserActivityDictionaryKey));
        } else if (argument == "--launch-notification" && hasValue) {
            // With no callback and exceptions off, malformed text yields a discarded value.
            // is_object rejects it, as it rejects arrays and numbers.
            auto payload = nlohmann::json::parse(argv[++i], nullptr, false);
            if (payload.is_object())
                options->setObject_forKey(NSJSONSerialization::objectWithJSON(payload),
                    std::string(UIApplicationLaunchOptionsRemoteNotificationKey));
            else
                NSLog("launch: --launch-notification is not a JSON object; launching without it");
        } else {
            NSLog("launch: ignoring the argument '" + std::string(argument)
                + "' (unknown, or missing its value)");
        }
    }
    // An empty dictionary becomes null, so the launch callback gets nil when no option took
    // effect.
    if (!options->count())
        return nullptr;
    return options;
}
