/*
 * Configures the process-wide default app once, from the configuration property list in the main
 * bundle. configure reads and checks the list, raising a configuration exception when the file is
 * missing, when it is unreadable or its root is not a dictionary, or when the ApplicationID is
 * invalid. It logs a warning on a BundleID mismatch and creates the app with its messaging and
 * analytics parts. It then starts the pending link search and installs the delegate proxy unless
 * Info.plist turns it off.
 */
#include "Firebase/FirebaseApp.h"

#include "Firebase/AppDelegateProxy.h"
#include "Firebase/FirebaseConfiguration.h"
#include "Firebase/FirebaseDynamicLinks.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/ThreadAssertions.h"
#include "UserNotifications/UNUserNotificationCenter.h"
#include "objc/Exception.h"

#include <fstream>
#include <sstream>

static constexpr std::string_view configurationExceptionName = "FirebaseConfigurationException";

// Configured once and kept for the life of the process, as the parts it owns
// are reached from anywhere at any time.
static FirebaseApp* s_defaultApp;

[[noreturn]] static void raiseConfigurationError(std::string reason)
{
    NSException::raise(std::string(configurationExceptionName), std::move(reason));
}

static RefPtr<NSDictionary> readConfiguration(const NSBundle& bundle)
{
    auto fileName = std::string(firebaseConfigurationResource) + ".plist";
    auto url = bundle.URLForResource_withExtension(firebaseConfigurationResource, "plist");
    // A missing resource raises before any file is opened, and the message names the bundle path
    // that was searched.
    if (!url)
        raiseConfigurationError(
            fileName + " was not found in the app's resources (" + bundle.bundlePath() + ").");
    // Failures to open or read the file are not checked here; the bytes are judged only by the
    // property list reader below.
    std::ifstream file(url->path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    RefPtr<NSError> error;
    auto list = NSPropertyListSerialization::propertyListWithData(bytes.str(), &error);
    auto configuration = dynamicDowncast<NSDictionary>(list);
    if (!configuration)
        raiseConfigurationError(fileName + " is not a readable property list dictionary: "
            + (error ? error->localizedDescription() : "its root is not a dictionary") + ".");
    return configuration;
}

static void warnWhenBundleIdentifiersDiffer(NSDictionary& configuration, const NSBundle& bundle)
{
    auto* configured = configuration.objectForKey<NSString>("BundleID");
    auto actual = bundle.bundleIdentifier();
    // A missing or matching BundleID passes silently; a mismatch only logs, and configuration goes
    // on.
    if (!configured || configured->string() == actual)
        return;
    NSLog("Firebase warning: the BundleID in " + std::string(firebaseConfigurationResource) + ".plist (\""
        + configured->string() + "\") does not match the app's bundle identifier (\"" + actual
        + "\"); services that check it may not work.");
}

// The proxy stands in front of the app delegate's callbacks for the parts
// that must see them first, and the messaging part is shown every message
// that reaches the notification centre's delegate.
static void installAppDelegateProxy(UIApplication* application, FirebaseApp& app)
{
    // install does nothing when a proxy already exists; both parts are then registered with the
    // existing proxy, whose duplicate check keeps one entry each.
    AppDelegateProxy::install(application);
    auto* proxy = AppDelegateProxy::shared();
    proxy->registerInterceptor(app.messaging());
    proxy->registerInterceptor(app.analytics());
    // The observer looks up the messaging part for each message rather than capturing it.
    UNUserNotificationCenter::currentNotificationCenter().setDelegateCallbackObserver(
        [](NSDictionary* userInfo, bool userOpened) {
            if (auto* messaging = FirebaseMessaging::messaging())
                messaging->appDidReceiveMessage(userInfo, userOpened);
        });
}

void FirebaseApp::configure()
{
    ASSERT_MAIN_THREAD();
    // A second configure raises, so s_defaultApp is set at most once.
    if (s_defaultApp)
        raiseConfigurationError("The default app has already been configured.");

    auto bundle = NSBundle::mainBundle();
    auto configuration = readConfiguration(*bundle);
    auto* applicationIdentifier = configuration->objectForKey<NSString>("ApplicationID");
    if (!applicationIdentifier || !isValidFirebaseApplicationIdentifier(applicationIdentifier->string()))
        raiseConfigurationError(std::string(firebaseConfigurationResource)
            + ".plist has no valid ApplicationID; it must read \"1:<project number>:ios:<app hash>\".");
    warnWhenBundleIdentifiersDiffer(*configuration, *bundle);

    // The default app is set before the link search starts and before the proxy is installed, so
    // lookups through defaultApp during those steps already find it.
    s_defaultApp = new FirebaseApp(applicationIdentifier->string(), std::move(configuration));

    FirebaseDynamicLinks::startPendingLinkSearch();
    auto* application = UIApplication::sharedApplication();
    // With no shared application the proxy is skipped, but the app stays configured.
    if (application && AppDelegateProxy::isEnabledByInfoPlist())
        installAppDelegateProxy(application, *s_defaultApp);
}

FirebaseApp* FirebaseApp::defaultApp()
{
    return s_defaultApp;
}

// Messaging and analytics are created together with the app, so both exist before
// installAppDelegateProxy registers them.
FirebaseApp::FirebaseApp(std::string applicationIdentifier, RefPtr<NSDictionary> options)
    : m_applicationIdentifier(std::move(applicationIdentifier))
    , m_options(std::move(options))
    , m_messaging(FirebaseMessaging::create())
    , m_analytics(FirebaseAnalytics::create())
{
}
