// Each forwarding method of AppDelegate beside a direct call of the module
// operation it forwards to, with the same arguments, in one run. The method
// is called as the system calls it, through the delegate protocol.
//
// No script side runs, so the operations announce their news to nobody:
// the cheapest path through them, where whatever the method adds shows most.

#include "AllocationCounter.h"
#include "AppDelegate.h"
#include "Foundation/NSString.h"
#include "ScriptModules/DeepLinkManager.h"
#include "ScriptModules/PushNotificationModule.h"
#include "ScriptRuntime/ScriptBridge.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// What the calls are made with: made once, before any measurement.
struct Arguments {
    RefPtr<UIApplication> application;
    RefPtr<UIApplicationDelegate> delegate;
    RefPtr<NSURL> url;
    RefPtr<NSDictionary> options;
    RefPtr<NSUserActivity> activity;
    RefPtr<UIUserActivityRestorationHandler> restorationHandler;
    RefPtr<NSData> deviceToken;
    RefPtr<NSError> error;
    RefPtr<NSDictionary> userInfo;
    RefPtr<UIBackgroundFetchCompletionHandler> fetchCompletionHandler;
    RefPtr<UNNotificationResponse> response;
    RefPtr<UNNotificationResponseHandler> responseHandler;
};

Arguments makeArguments()
{
    Arguments arguments;
    arguments.application = UIApplication::createSharedApplication();
    arguments.delegate = dynamicDowncast<AppDelegate>(objc::Class::named("AppDelegate")->createInstance());
    arguments.application->setDelegate(arguments.delegate.get());

    arguments.url = NSURL::URLWithString("tolmaren://orders/42?from=benchmark");
    arguments.options = NSDictionary::create(
        { { "UIApplicationOpenURLOptionsSourceApplicationKey", NSString::create("com.example.browser") } });
    arguments.activity = NSUserActivity::create(std::string(NSUserActivityTypeBrowsingWeb),
        NSURL::URLWithString("https://tolmaren.example/orders/42"));
    arguments.restorationHandler = UIUserActivityRestorationHandler::create([](NSArray*) {});
    arguments.deviceToken = NSData::create(
        { 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0,
            0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0 });
    arguments.error = NSError::create("NSCocoaErrorDomain", 3010,
        NSDictionary::create({ { std::string(NSError::localizedDescriptionKey),
            NSString::create("remote notifications are not supported in the simulator") } }));
    arguments.userInfo = NSDictionary::create(
        { { "aps", NSDictionary::create({ { "content-available", NSNumber::create(int64_t { 1 }) } }) } });
    arguments.fetchCompletionHandler
        = UIBackgroundFetchCompletionHandler::create([](UIBackgroundFetchResult) {});

    UNNotificationContent content;
    content.title = "Order shipped";
    content.body = "Your order 42 is on its way.";
    content.userInfo = NSDictionary::create({ { "order", NSString::create("42") } });
    auto notification = UNNotification::create("order-42", NSDate::create(1700000000), std::move(content));
    arguments.response
        = UNNotificationResponse::create(notification, std::string(UNNotificationDefaultActionIdentifier));
    arguments.responseHandler = UNNotificationResponseHandler::create([] {});
    return arguments;
}

// Times `call` and reports the heap allocations of one call. Allocations are
// counted over a fixed number of calls outside the timed loop, after a first
// call has made whatever a process makes only once.
template <typename Call> void measure(benchmark::State& state, Call call)
{
    static constexpr int countedCalls = 100;
    call();
    auto before = heapAllocationCount();
    for (int i = 0; i < countedCalls; ++i)
        call();
    auto allocations = static_cast<double>(heapAllocationCount() - before) / countedCalls;

    for (auto _ : state)
        call();

    state.counters["allocations"] = allocations;
}

template <typename Call> void add(std::string name, Call call)
{
    benchmark::RegisterBenchmark(name.c_str(), [call](benchmark::State& state) { measure(state, call); });
}

void addPairs(const Arguments& a)
{
    auto* application = a.application.get();
    // Called through a pointer the compiler cannot see through, as the system calls it.
    UIApplicationDelegate* appDelegate = a.delegate.get();
    UNUserNotificationCenterDelegate* centerDelegate = dynamicDowncast<AppDelegate>(a.delegate).get();
    benchmark::DoNotOptimize(appDelegate);
    benchmark::DoNotOptimize(centerDelegate);

    add("OpenURL/method", [=, &a] {
        benchmark::DoNotOptimize(
            appDelegate->application_openURL_options(application, a.url.get(), a.options.get()));
    });
    add("OpenURL/direct", [=, &a] {
        benchmark::DoNotOptimize(
            DeepLinkManager::application_openURL_options(application, a.url.get(), a.options.get()));
    });

    add("ContinueActivity/method", [=, &a] {
        benchmark::DoNotOptimize(appDelegate->application_continueUserActivity_restorationHandler(
            application, a.activity.get(), a.restorationHandler.get()));
    });
    add("ContinueActivity/direct", [=, &a] {
        benchmark::DoNotOptimize(DeepLinkManager::application_continueUserActivity_restorationHandler(
            application, a.activity.get(), a.restorationHandler.get()));
    });

    add("DeviceToken/method", [=, &a] {
        appDelegate->application_didRegisterForRemoteNotificationsWithDeviceToken(
            application, a.deviceToken.get());
    });
    add("DeviceToken/direct", [&a] {
        PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(a.deviceToken.get());
    });

    add("RegistrationFailure/method", [=, &a] {
        appDelegate->application_didFailToRegisterForRemoteNotificationsWithError(application, a.error.get());
    });
    add("RegistrationFailure/direct",
        [&a] { PushNotificationModule::didFailToRegisterForRemoteNotificationsWithError(a.error.get()); });

    add("RemoteNotification/method", [=, &a] {
        appDelegate->application_didReceiveRemoteNotification_fetchCompletionHandler(
            application, a.userInfo.get(), a.fetchCompletionHandler.get());
    });
    add("RemoteNotification/direct", [&a] {
        PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(
            a.userInfo.get(), a.fetchCompletionHandler.get());
    });

    // The method also answers the completion handler, which the operation leaves to its caller.
    add("NotificationResponse/method", [=, &a] {
        centerDelegate->userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
            nullptr, a.response.get(), a.responseHandler.get());
    });
    add("NotificationResponse/direct",
        [&a] { PushNotificationModule::didReceiveNotificationResponse(a.response.get()); });
}

}

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto arguments = makeArguments();
    addPairs(arguments);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
