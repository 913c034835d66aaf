#include "System/LaunchOptions.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserActivity.h"
#include "UIKit/UIApplication.h"

static bool isOption(const char* argument)
{
    return std::string_view(argument).starts_with("--");
}

RefPtr<NSDictionary> launchOptionsFromArguments(int argc, char* argv[])
{
    auto options = NSMutableDictionary::create();
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        bool hasValue = i + 1 < argc && !isOption(argv[i + 1]);
        if (argument == "--launch-url" && hasValue) {
            if (auto url = NSURL::URLWithString(argv[++i]))
                options->setObject_forKey(url, std::string(UIApplicationLaunchOptionsURLKey));
            else
                NSLog("launch: --launch-url is not a valid URL; launching without it");
        } else if (argument == "--launch-activity" && hasValue) {
            std::string type = argv[++i];
            RefPtr<NSURL> webpageURL;
            if (i + 1 < argc && !isOption(argv[i + 1])) {
                webpageURL = NSURL::URLWithString(argv[++i]);
                if (!webpageURL)
                    NSLog("launch: the URL of --launch-activity is not valid; the activity has none");
            }
            options->setObject_forKey(
                NSDictionary::create({
                    { std::string(UIApplicationLaunchOptionsUserActivityTypeKey), NSString::create(type) },
                    { std::string(UIApplicationLaunchOptionsUserActivityKey),
                        NSUserActivity::create(type, webpageURL) },
                }),
                std::string(UIApplicationLaunchOptionsUserActivityDictionaryKey));
        } else if (argument == "--launch-notification" && hasValue) {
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
    if (!options->count())
        return nullptr;
    return options;
}
