/*
 * Unit-tests AppDelegateProxy, which install places in front of an application's delegate for the
 * link, registration and remote-notification callbacks. The test interceptors and the
 * RecordingAppDelegate all record their calls into one shared CallLog, so the log's order shows
 * who was called and with which arguments. The tests check that registered interceptors are called
 * before the delegate and that the link answers are combined by OR. They also check that
 * participants stay fixed for the length of a callback. For remote notifications, every
 * participant gets one shared fetch handler, whose combined result reaches the system's handler
 * once, on the main thread.
 */
#include "Firebase/AppDelegateProxy.h"

#include "FirebaseTestSupport.h"
#include "Foundation/NSString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

// Selector names taken from the delegate's member functions; each CallLog entry records one, and
// the checks compare against these.
constexpr std::string_view openURL = objc::selector<&UIApplicationDelegate::application_openURL_options>;
constexpr std::string_view continueActivity
    = objc::selector<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>;
constexpr std::string_view deviceToken
    = objc::selector<&UIApplicationDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken>;
constexpr std::string_view registrationError
    = objc::selector<&UIApplicationDelegate::application_didFailToRegisterForRemoteNotificationsWithError>;
constexpr std::string_view remoteNotification
    = objc::selector<&UIApplicationDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler>;

// An interceptor of the two link callbacks only.
class LinkInterceptor final : public UIApplicationDelegate {
    OBJC_CLASS(LinkInterceptor)
public:
    static Ref<LinkInterceptor> create(CallLog& log, std::string name)
    {
        return adoptRef(new LinkInterceptor(log, std::move(name)));
    }

    // What both link callbacks return; the tests flip it to drive the OR of the answers.
    bool answer { false };

    bool application_openURL_options(UIApplication* application, NSURL* url, NSDictionary* options) override
    {
        // The entry records the participant name, selector, application, argument, companion and
        // whether the call came on the main thread.
        m_log.push_back({ m_name, openURL, application, url, options, isMainThread() });
        return answer;
    }
    bool application_continueUserActivity_restorationHandler(UIApplication* application,
        NSUserActivity* activity, UIUserActivityRestorationHandler* handler) override
    {
        m_log.push_back({ m_name, continueActivity, application, activity, handler, isMainThread() });
        return answer;
    }

private:
    LinkInterceptor(CallLog& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    // Held by reference, so the log must outlive every interceptor that writes to it.
    CallLog& m_log;
    std::string m_name;
};
OBJC_DEFINE_CLASS(LinkInterceptor, UIApplicationDelegate)

// An interceptor of the registration and remote-notification callbacks.
class PushInterceptor final : public UIApplicationDelegate {
    OBJC_CLASS(PushInterceptor)
public:
    static Ref<PushInterceptor> create(CallLog& log, std::string name)
    {
        return adoptRef(new PushInterceptor(log, std::move(name)));
    }

    // Called with the handler received, after logging it; when left empty, the interceptor never
    // answers.
    std::function<void(UIBackgroundFetchCompletionHandler*)> fetchResponse;

    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        UIApplication* application, NSData* token) override
    {
        m_log.push_back({ m_name, deviceToken, application, token, nullptr, isMainThread() });
    }
    void application_didFailToRegisterForRemoteNotificationsWithError(
        UIApplication* application, NSError* error) override
    {
        m_log.push_back({ m_name, registrationError, application, error, nullptr, isMainThread() });
    }
    void application_didReceiveRemoteNotification_fetchCompletionHandler(UIApplication* application,
        NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* handler) override
    {
        m_log.push_back({ m_name, remoteNotification, application, userInfo, handler, isMainThread() });
        if (fetchResponse)
            fetchResponse(handler);
    }

private:
    PushInterceptor(CallLog& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    CallLog& m_log;
    std::string m_name;
};
OBJC_DEFINE_CLASS(PushInterceptor, UIApplicationDelegate)

std::function<void(UIBackgroundFetchCompletionHandler*)> answerAtOnce(
    UIBackgroundFetchResult result, int times = 1)
{
    // With times = 2 the same handler is called twice, which lets the tests check that extra
    // answers are ignored.
    return [=](UIBackgroundFetchCompletionHandler* handler) {
        for (int i = 0; i < times; ++i)
            handler->call(result);
    };
}

std::vector<std::string> participantsOf(const CallLog& calls)
{
    std::vector<std::string> names;
    for (auto& call : calls)
        names.push_back(call.participant);
    return names;
}

// The system's side of a delivery: the results its handler was called with.
struct SystemFetchHandler {
    // The handler's lambda captures this, so the object must stay where it was built for as long
    // as its handler may be called.
    std::vector<UIBackgroundFetchResult> results;
    RefPtr<UIBackgroundFetchCompletionHandler> handler = UIBackgroundFetchCompletionHandler::create(
        [this](UIBackgroundFetchResult result) { results.push_back(result); });
};

class AppDelegateProxyTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Install comes first, since every test reaches the proxy through shared().
        AppDelegateProxy::install(application.get());
        proxy = AppDelegateProxy::shared();
        ASSERT_TRUE(proxy);
    }

    void deliver(SystemFetchHandler& system, NSDictionary* userInfo = nullptr)
    {
        // Calls the callback on whatever delegateForCallbacks returns, as the system would, so
        // after install it goes through the proxy; userInfo defaults to payload.
        application->delegateForCallbacks()->application_didReceiveRemoteNotification_fetchCompletionHandler(
            application.get(), userInfo ? userInfo : payload.get(), system.handler.get());
    }

    CallLog log;
    // Declared after log because the delegate records into it, and members are initialised in
    // declaration order.
    RefPtr<RecordingAppDelegate> delegate = RecordingAppDelegate::create(log);
    RefPtr<UIApplication> application = createApplication(delegate.get());
    AppDelegateProxy* proxy { nullptr };
    RefPtr<NSDictionary> payload = NSDictionary::create({ { "aps", NSDictionary::create() } });
};

TEST_F(AppDelegateProxyTest, StandsInFrontOfTheDelegateForLinksAndRemoteNotificationsOnly)
{
    // The system sees the proxy, while delegate() still reports the app's own delegate.
    EXPECT_EQ(application->delegateForCallbacks(), proxy);
    EXPECT_EQ(application->delegate(), delegate.get());

    for (auto selector : { openURL, continueActivity, deviceToken, registrationError, remoteNotification })
        EXPECT_TRUE(proxy->respondsToSelector(selector)) << selector;
    // Callbacks outside the five handled ones are not claimed by the proxy.
    for (std::string_view selector :
        { objc::selector<&UIApplicationDelegate::application_didFinishLaunchingWithOptions>,
            objc::selector<&UIApplicationDelegate::applicationWillTerminate>,
            objc::selector<&UIApplicationDelegate::window> })
        EXPECT_FALSE(proxy->respondsToSelector(selector)) << selector;

    // Installing a second time keeps the same shared proxy in place.
    AppDelegateProxy::install(application.get());
    EXPECT_EQ(AppDelegateProxy::shared(), proxy);
    EXPECT_EQ(application->delegateForCallbacks(), proxy);
}

TEST_F(AppDelegateProxyTest, LinksReachTheInterceptorsThenTheDelegateWithTheSameArguments)
{
    proxy->registerInterceptor(LinkInterceptor::create(log, "first").ptr());
    proxy->registerInterceptor(LinkInterceptor::create(log, "second").ptr());
    // The push interceptor has no link callbacks and never appears here, which leaves three
    // entries per call: two link interceptors, then the delegate.
    proxy->registerInterceptor(PushInterceptor::create(log, "push").ptr());
    auto url = NSURL::URLWithString("tolmaren://items/7");
    auto options = NSDictionary::create(
        { { "UIApplicationOpenURLOptionsSourceApplicationKey", NSString::create("x") } });
    auto activity = NSUserActivity::create(
        std::string(NSUserActivityTypeBrowsingWeb), NSURL::URLWithString("https://tolmaren.example/a"));
    auto restorationHandler = UIUserActivityRestorationHandler::create([](NSArray*) {});

    EXPECT_TRUE(proxy->application_openURL_options(application.get(), url.get(), options.ptr()));
    EXPECT_TRUE(proxy->application_continueUserActivity_restorationHandler(
        application.get(), activity.ptr(), restorationHandler.ptr()));
    EXPECT_TRUE(proxy->application_continueUserActivity_restorationHandler(
        application.get(), activity.ptr(), nullptr));
    // A null application and null options are passed through unchanged as null.
    EXPECT_TRUE(proxy->application_openURL_options(nullptr, url.get(), nullptr));

    // 4 calls × 3 participants = 12 entries.
    ASSERT_EQ(log.size(), 12u);
    struct Expected {
        std::string_view selector;
        UIApplication* application;
        objc::Object* argument;
        objc::Object* companion;
    } expectations[] = {
        { openURL, application.get(), url.get(), options.ptr() },
        { continueActivity, application.get(), activity.ptr(), restorationHandler.ptr() },
        { continueActivity, application.get(), activity.ptr(), nullptr },
        { openURL, nullptr, url.get(), nullptr },
    };
    for (size_t i = 0; i < std::size(expectations); ++i) {
        CallLog calls(log.begin() + 3 * i, log.begin() + 3 * i + 3);
        EXPECT_THAT(
            participantsOf({ calls.begin(), calls.end() - 1 }), UnorderedElementsAre("first", "second"))
            << i;
        EXPECT_EQ(calls.back().participant, "delegate") << i;
        for (auto& call : calls) {
            EXPECT_EQ(call.selector, expectations[i].selector) << i;
            EXPECT_EQ(call.application, expectations[i].application) << i;
            EXPECT_EQ(call.argument.get(), expectations[i].argument) << i;
            EXPECT_EQ(call.companion.get(), expectations[i].companion) << i;
        }
    }
}

TEST_F(AppDelegateProxyTest, LinkAnswerIsTheLogicalOrOfEveryAnswer)
{
    auto first = LinkInterceptor::create(log, "first");
    auto second = LinkInterceptor::create(log, "second");
    proxy->registerInterceptor(first.ptr());
    proxy->registerInterceptor(second.ptr());
    auto url = NSURL::URLWithString("https://tolmaren.example/a");
    auto activity = NSUserActivity::create("org.tolmaren.app.browsing", url);

    struct Case {
        bool first;
        bool second;
        std::optional<bool> delegate; // nullopt: the app has no delegate
        bool expected;
    } cases[] = {
        { false, false, true, true },
        { false, false, false, false },
        { false, true, false, true },
        { true, false, std::nullopt, true },
        { false, false, std::nullopt, false },
    };
    // For example, answers false, true and false give true; with no delegate, false and false give
    // false.
    for (auto& c : cases) {
        first->answer = c.first;
        second->answer = c.second;
        // The delegate's answer is set even when it is detached, so the value_or default is never
        // read by a present delegate.
        delegate->linkAnswer = c.delegate.value_or(false);
        application->setDelegate(c.delegate ? delegate.get() : nullptr);
        log.clear();
        EXPECT_EQ(proxy->application_openURL_options(application.get(), url.get(), nullptr), c.expected);
        EXPECT_EQ(proxy->application_continueUserActivity_restorationHandler(
                      application.get(), activity.ptr(), nullptr),
            c.expected);
        // With a delegate there are 2 callbacks × 3 participants = 6 entries; without one, 4.
        EXPECT_EQ(log.size(), c.delegate ? 6u : 4u);
    }
}

TEST_F(AppDelegateProxyTest, RegistrationOutcomesReachTheInterceptorsThenTheDelegate)
{
    proxy->registerInterceptor(PushInterceptor::create(log, "push").ptr());
    proxy->registerInterceptor(LinkInterceptor::create(log, "links").ptr());
    auto token = NSData::create({ 0x00, 0x0f, 0xa0 });
    auto error = NSError::create("NSCocoaErrorDomain", 3000);

    proxy->application_didRegisterForRemoteNotificationsWithDeviceToken(application.get(), token.ptr());
    proxy->application_didFailToRegisterForRemoteNotificationsWithError(application.get(), error.ptr());

    // The link interceptor lacks these callbacks and is skipped; each outcome reaches push, then
    // the delegate.
    ASSERT_THAT(participantsOf(log), ElementsAre("push", "delegate", "push", "delegate"));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].selector, i < 2 ? deviceToken : registrationError);
        // The cast gives both branches of the conditional one pointer type.
        EXPECT_EQ(log[i].argument.get(), i < 2 ? static_cast<objc::Object*>(token.ptr()) : error.ptr());
        EXPECT_EQ(log[i].application, application.get());
    }
}

TEST_F(AppDelegateProxyTest, RegisteringTwiceCallsOnceAndUnregisteringStopsTheCalls)
{
    auto interceptor = PushInterceptor::create(log, "push");
    proxy->registerInterceptor(interceptor.ptr());
    // The second registration of the same interceptor has no effect.
    proxy->registerInterceptor(interceptor.ptr());
    auto token = NSData::create({ 1 });

    proxy->application_didRegisterForRemoteNotificationsWithDeviceToken(application.get(), token.ptr());
    proxy->unregisterInterceptor(interceptor.ptr());
    proxy->application_didRegisterForRemoteNotificationsWithDeviceToken(application.get(), token.ptr());

    // One call before unregistering, none after; the delegate is called both times.
    EXPECT_THAT(participantsOf(log), ElementsAre("push", "delegate", "delegate"));
}

// However many there are, and whatever one of them does to the list, the
// participants of a callback are those registered when it started, each kept
// alive until it has been called.
TEST_F(AppDelegateProxyTest, ParticipantsAreFixedWhenACallbackStartsAndKeptAliveUntilCalled)
{
    std::vector<PushInterceptor*> interceptors;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        auto interceptor = PushInterceptor::create(log, std::to_string(i));
        // Each Ref ends with its loop iteration, so afterwards the proxy alone keeps the
        // interceptors alive, and the vector holds only raw pointers.
        proxy->registerInterceptor(interceptor.ptr());
        interceptors.push_back(interceptor.ptr());
        expected.push_back(std::to_string(i));
    }
    expected.push_back("delegate");
    // The first one called drops them all; the proxy held their last references.
    interceptors.front()->fetchResponse = [&](UIBackgroundFetchCompletionHandler*) {
        for (auto* interceptor : interceptors)
            proxy->unregisterInterceptor(interceptor);
    };

    SystemFetchHandler system;
    // All 20 interceptors and the delegate are called, even though the first one removed every
    // interceptor during the callback.
    deliver(system);
    EXPECT_THAT(participantsOf(log), testing::ElementsAreArray(expected));
    log.clear();
    deliver(system);
    // The removal took effect for the next delivery, where only the delegate remains.
    EXPECT_THAT(participantsOf(log), ElementsAre("delegate"));
}

TEST_F(AppDelegateProxyTest, SharedFetchHandlerAnswersTheSystemOnceAfterEveryParticipantHasAnswered)
{
    auto atOnce = PushInterceptor::create(log, "at once");
    atOnce->fetchResponse = answerAtOnce(UIBackgroundFetchResult::NoData);
    auto twice = PushInterceptor::create(log, "twice");
    twice->fetchResponse = answerAtOnce(UIBackgroundFetchResult::Failed, 2);
    proxy->registerInterceptor(atOnce.ptr());
    proxy->registerInterceptor(twice.ptr());
    // Answers no remote notification, so it owes no answer.
    proxy->registerInterceptor(LinkInterceptor::create(log, "links").ptr());
    SystemFetchHandler system;

    deliver(system);

    // Three entries: the two push interceptors and the delegate; the link interceptor owes no
    // answer and is not called.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.back().participant, "delegate");
    auto* shared = log[0].companion.get();
    // Participants answer a handler of the proxy's own, never the system's directly.
    EXPECT_NE(shared, system.handler.get());
    for (auto& call : log) {
        EXPECT_EQ(call.companion.get(), shared);
        EXPECT_EQ(call.argument.get(), payload.get());
    }
    EXPECT_TRUE(system.results.empty()) << "the delegate has not answered yet";

    auto* handler = dynamic_cast<UIBackgroundFetchCompletionHandler*>(shared);
    // The delegate's answer is the last one owed; Failed wins over the NoData answers and is
    // passed to the system.
    handler->call(UIBackgroundFetchResult::NoData);
    EXPECT_THAT(system.results, ElementsAre(UIBackgroundFetchResult::Failed));

    // A further answer after the system has heard is ignored.
    handler->call(UIBackgroundFetchResult::NewData);
    EXPECT_THAT(system.results, ElementsAre(UIBackgroundFetchResult::Failed));
}

TEST_F(AppDelegateProxyTest, CombinedFetchResultPrefersNewDataThenFailed)
{
    auto interceptor = PushInterceptor::create(log, "push");
    proxy->registerInterceptor(interceptor.ptr());
    using enum UIBackgroundFetchResult;
    struct Case {
        UIBackgroundFetchResult interceptor;
        UIBackgroundFetchResult delegate;
        UIBackgroundFetchResult expected;
    } cases[] = {
        { NoData, NoData, NoData },
        { Failed, NoData, Failed },
        { NoData, Failed, Failed },
        { Failed, NewData, NewData },
        { NewData, Failed, NewData },
        { NewData, NoData, NewData },
    };
    // Each case uses a fresh SystemFetchHandler; for example, Failed from the interceptor and
    // NewData from the delegate give NewData.
    for (auto& c : cases) {
        interceptor->fetchResponse = answerAtOnce(c.interceptor);
        delegate->fetchResponse = answerAtOnce(c.delegate);
        SystemFetchHandler system;
        deliver(system);
        EXPECT_THAT(system.results, ElementsAre(c.expected))
            << static_cast<int>(c.interceptor) << " and " << static_cast<int>(c.delegate);
    }
}

TEST_F(AppDelegateProxyTest, WithNobodyToAskTheSystemHearsNoDataAtOnce)
{
    // With no delegate and only a link interceptor there is no participant for remote
    // notifications.
    application->setDelegate(nullptr);
    proxy->registerInterceptor(LinkInterceptor::create(log, "links").ptr());
    SystemFetchHandler system;

    deliver(system);

    // The system hears NoData at once and nothing is logged.
    EXPECT_THAT(system.results, ElementsAre(UIBackgroundFetchResult::NoData));
    EXPECT_TRUE(log.empty());
}

TEST_F(AppDelegateProxyTest, FetchAnswersFromAnotherThreadAreCountedOnTheMainThread)
{
    SystemFetchHandler system;
    std::vector<bool> answeredOnMainThread;
    // system.handler is replaced before delivery, so the proxy receives this recording handler.
    system.handler = UIBackgroundFetchCompletionHandler::create([&](UIBackgroundFetchResult result) {
        system.results.push_back(result);
        answeredOnMainThread.push_back(isMainThread());
    });
    deliver(system);
    // With no interceptors, log entry 0 is the delegate's call; the RefPtr keeps its handler alive
    // while the other thread uses it.
    RefPtr handler = dynamic_cast<UIBackgroundFetchCompletionHandler*>(log.at(0).companion.get());

    std::thread([&] { handler->call(UIBackgroundFetchResult::NewData); }).join();
    // An answer from another thread reaches the system only once the main queue runs.
    EXPECT_TRUE(system.results.empty());
    DispatchQueue::main().runUntilAllIdleForTesting();

    EXPECT_THAT(system.results, ElementsAre(UIBackgroundFetchResult::NewData));
    // The system's handler ran on the main thread.
    EXPECT_THAT(answeredOnMainThread, ElementsAre(true));
}

}
