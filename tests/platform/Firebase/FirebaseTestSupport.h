#pragma once

#include "Foundation/DispatchQueue.h"
#include "Foundation/NSBundle.h"
#include "Foundation/ThreadAssertions.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIResponder.h"
#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A property list in XML whose root dictionary holds `entries`.
inline std::string plistDictionary(std::string_view entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        + std::string(entries) + "</dict>\n</plist>\n";
}

inline constexpr std::string_view fixtureBundleIdentifier = "org.tolmaren.fixture";

inline std::string serviceConfiguration(
    std::string_view applicationIdentifier = "1:123456789012:ios:0123456789abcdef",
    std::string_view bundleIdentifier = fixtureBundleIdentifier)
{
    return plistDictionary("<key>ApplicationID</key><string>" + std::string(applicationIdentifier)
        + "</string>\n<key>BundleID</key><string>" + std::string(bundleIdentifier)
        + "</string>\n<key>ProjectID</key><string>tolmaren-fixture</string>\n"
          "<key>SenderID</key><string>123456789012</string>\n");
}

// An app folder for one test, made the main bundle: its Info.plist holds the
// bundle identifier, the pending-link search switched off unless the test's
// entries say otherwise, and `infoEntries`; beside it the service
// configuration, and a data folder of its own (XDG_DATA_HOME).
class FixtureApp : public TemporaryFolder {
public:
    explicit FixtureApp(
        std::string_view infoEntries = "", std::optional<std::string> configuration = serviceConfiguration())
    {
        std::string entries
            = "<key>CFBundleIdentifier</key><string>" + std::string(fixtureBundleIdentifier) + "</string>\n";
        entries += infoEntries;
        if (infoEntries.find("FirebaseDynamicLinksPendingSearchEnabled") == std::string_view::npos)
            entries += "<key>FirebaseDynamicLinksPendingSearchEnabled</key><false/>\n";
        write("Info.plist", plistDictionary(entries));
        if (configuration)
            write("FirebaseConfiguration.plist", *configuration);
        setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
        NSBundle::setMainBundlePathForTesting(path().string());
    }

    std::filesystem::path dataHome() const { return path() / "data-home"; }
};

// One callback that reached a participant: who, which selector, and the
// arguments, strongly held so that a test can look at them afterwards.
struct DelegateCall {
    std::string participant;
    std::string_view selector; // one of the protocol's declared selectors
    UIApplication* application;
    RefPtr<objc::Object> argument; // the URL, user activity, device token, error or user info
    RefPtr<objc::Object> companion; // the options, restoration handler or fetch completion handler
    bool onMainThread;
};
using CallLog = std::vector<DelegateCall>;

// An app delegate that answers every link, registration and notification
// callback and notes each call in a log it may share with interceptors.
class RecordingAppDelegate final : public UIResponder, public UIApplicationDelegate {
    OBJC_CLASS(RecordingAppDelegate)
public:
    static Ref<RecordingAppDelegate> create(CallLog& log) { return adoptRef(new RecordingAppDelegate(&log)); }

    bool linkAnswer { true };
    // What the delegate does with a delivery's fetch handler; by default it keeps it (in the log) and answers
    // later.
    std::function<void(UIBackgroundFetchCompletionHandler*)> fetchResponse;

    bool application_openURL_options(UIApplication* application, NSURL* url, NSDictionary* options) override
    {
        note(objc::selector<&UIApplicationDelegate::application_openURL_options>, application, url, options);
        return linkAnswer;
    }
    bool application_continueUserActivity_restorationHandler(UIApplication* application,
        NSUserActivity* activity, UIUserActivityRestorationHandler* handler) override
    {
        note(objc::selector<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>,
            application, activity, handler);
        return linkAnswer;
    }
    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        UIApplication* application, NSData* token) override
    {
        note(objc::selector<
                 &UIApplicationDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken>,
            application, token, nullptr);
    }
    void application_didFailToRegisterForRemoteNotificationsWithError(
        UIApplication* application, NSError* error) override
    {
        note(objc::selector<
                 &UIApplicationDelegate::application_didFailToRegisterForRemoteNotificationsWithError>,
            application, error, nullptr);
    }
    void application_didReceiveRemoteNotification_fetchCompletionHandler(UIApplication* application,
        NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* handler) override
    {
        note(objc::selector<
                 &UIApplicationDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler>,
            application, userInfo, handler);
        if (fetchResponse)
            fetchResponse(handler);
    }

private:
    explicit RecordingAppDelegate(CallLog* log)
        : m_log(log)
    {
    }
    void note(std::string_view selector, UIApplication* application, objc::Object* argument,
        objc::Object* companion)
    {
        m_log->push_back({ "delegate", selector, application, argument, companion, isMainThread() });
    }

    CallLog* m_log;
};

// Every test file of the test program includes this header, so the class is
// defined inline; each file registers it on load, to the same class object.
inline OBJC_DEFINE_CLASS(RecordingAppDelegate, UIApplicationDelegate)

    // The process's one application, with `delegate` as its delegate.
    inline RefPtr<UIApplication> createApplication(UIApplicationDelegate* delegate)
{
    auto application = UIApplication::createSharedApplication();
    application->setDelegate(delegate);
    return application;
}

// The calls in `log` of one selector.
inline CallLog callsOf(const CallLog& log, std::string_view selector)
{
    CallLog calls;
    for (auto& call : log) {
        if (call.selector == selector)
            calls.push_back(call);
    }
    return calls;
}
