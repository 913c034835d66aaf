/*
 * Forwards the app's link and remote-notification callbacks to registered interceptors first and
 * then to the app delegate. install creates the single proxy and makes it the application's
 * callback interposer, and register and unregister keep the interceptor list on the main thread.
 * Each callback builds a stack-local Participants list through collectParticipants. The set of
 * participants is therefore fixed before the first call, and each one stays referenced while it
 * runs, even if an interceptor unregisters itself during the loop. The fetch callback leaves the
 * counting of answers to a FetchResultCollector.
 */
#include "Firebase/AppDelegateProxy.h"

#include "Firebase/FetchResultCollector.h"
#include "Foundation/NSBundle.h"
#include "Foundation/ThreadAssertions.h"

#include <algorithm>
#include <array>
#include <memory_resource>

OBJC_DEFINE_CLASS(AppDelegateProxy, UIApplicationDelegate)

// Installed once and kept for the life of the process.
static AppDelegateProxy* s_sharedProxy;

bool AppDelegateProxy::isEnabledByInfoPlist()
{
    return NSBundle::mainBundle()->boolForInfoDictionaryKey("FirebaseAppDelegateProxyEnabled", true);
}

void AppDelegateProxy::install(UIApplication* application)
{
    ASSERT_MAIN_THREAD();
    // A null application or a second install is ignored rather than replacing the proxy, so
    // interceptors registered with the first proxy stay in place.
    if (!application || s_sharedProxy)
        return;
    // The static pointer stays set from here on, so shared() returns this proxy for the rest of
    // the process.
    s_sharedProxy = new AppDelegateProxy(application);
    application->setCallbackInterposer(s_sharedProxy);
}

AppDelegateProxy* AppDelegateProxy::shared()
{
    return s_sharedProxy;
}

void AppDelegateProxy::registerInterceptor(UIApplicationDelegate* interceptor)
{
    ASSERT_MAIN_THREAD();
    // Matching compares raw pointers, so registering the same interceptor twice leaves one entry,
    // and it is called once per callback.
    auto isRegistered = std::ranges::find(m_interceptors, interceptor, &RefPtr<UIApplicationDelegate>::get)
        != m_interceptors.end();
    // The proxy itself is refused, because forwarding a callback to it would re-enter the same
    // callback.
    if (!interceptor || interceptor == this || isRegistered)
        return;
    m_interceptors.emplace_back(interceptor);
}

void AppDelegateProxy::unregisterInterceptor(UIApplicationDelegate* interceptor)
{
    ASSERT_MAIN_THREAD();
    // Removing an interceptor that was never registered leaves the list unchanged.
    std::erase_if(m_interceptors, [&](auto& registered) { return registered.get() == interceptor; });
}

// The participants of one callback, each kept alive while it is called. A
// callback has a handful of them, kept on the stack, so that forwarding one
// needs no heap; more spill over to it.
class AppDelegateProxy::Participants {
public:
    auto begin() { return m_list.begin(); }
    auto end() { return m_list.end(); }
    size_t size() const { return m_list.size(); }
    void reserve(size_t count) { m_list.reserve(count); }
    void append(UIApplicationDelegate* participant) { m_list.emplace_back(participant); }

private:
    static constexpr size_t inlineCapacity = 8;
    // The buffer holds exactly eight references and is aligned so that the arena can place RefPtr
    // objects at its start.
    alignas(std::max_align_t)
        std::array<std::byte, inlineCapacity * sizeof(RefPtr<UIApplicationDelegate>)> m_storage;
    // The monotonic arena hands out the stack buffer first and asks the default resource for
    // memory only when a request goes beyond it; nothing is released until the Participants object
    // is destroyed.
    std::pmr::monotonic_buffer_resource m_arena { m_storage.data(), m_storage.size() };
    std::pmr::vector<RefPtr<UIApplicationDelegate>> m_list { &m_arena };
};

template <auto Method> void AppDelegateProxy::collectParticipants(Participants& participants) const
{
    // Reserving the interceptors plus one for the delegate makes a single allocation; for example,
    // seven interceptors need eight slots, which still fit the stack buffer.
    participants.reserve(m_interceptors.size() + 1);
    for (auto& interceptor : m_interceptors) {
        // objc::answers skips participants that do not implement this callback; the order is
        // registration order, with the delegate last.
        if (objc::answers<Method>(interceptor.get()))
            participants.append(interceptor.get());
    }
    // The delegate is read on every callback, so a delegate set after install is still reached.
    if (auto* delegate = m_application->delegate(); objc::answers<Method>(delegate))
        participants.append(delegate);
}

bool AppDelegateProxy::application_openURL_options(
    UIApplication* application, NSURL* url, NSDictionary* options)
{
    ASSERT_MAIN_THREAD();
    Participants participants;
    collectParticipants<&UIApplicationDelegate::application_openURL_options>(participants);
    // Every participant is called even after one returns true, because the right side of |= is
    // always evaluated; for example, analytics answering false and the delegate answering true
    // gives true.
    bool handled = false;
    for (auto& participant : participants)
        handled |= participant->application_openURL_options(application, url, options);
    return handled;
}

bool AppDelegateProxy::application_continueUserActivity_restorationHandler(UIApplication* application,
    NSUserActivity* userActivity, UIUserActivityRestorationHandler* restorationHandler)
{
    ASSERT_MAIN_THREAD();
    Participants participants;
    collectParticipants<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>(
        participants);
    bool handled = false;
    for (auto& participant : participants)
        handled |= participant->application_continueUserActivity_restorationHandler(
            application, userActivity, restorationHandler);
    return handled;
}

void AppDelegateProxy::application_didRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication* application, NSData* deviceToken)
{
    ASSERT_MAIN_THREAD();
    Participants participants;
    collectParticipants<&UIApplicationDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken>(
        participants);
    for (auto& participant : participants)
        participant->application_didRegisterForRemoteNotificationsWithDeviceToken(application, deviceToken);
}

void AppDelegateProxy::application_didFailToRegisterForRemoteNotificationsWithError(
    UIApplication* application, NSError* error)
{
    ASSERT_MAIN_THREAD();
    Participants participants;
    collectParticipants<&UIApplicationDelegate::application_didFailToRegisterForRemoteNotificationsWithError>(
        participants);
    for (auto& participant : participants)
        participant->application_didFailToRegisterForRemoteNotificationsWithError(application, error);
}

void AppDelegateProxy::application_didReceiveRemoteNotification_fetchCompletionHandler(
    UIApplication* application, NSDictionary* userInfo, UIBackgroundFetchCompletionHandler* completionHandler)
{
    ASSERT_MAIN_THREAD();
    Participants participants;
    collectParticipants<
        &UIApplicationDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler>(
        participants);
    // The collector learns the participant count before any participant is called; with zero
    // participants it answers the system handler with NoData at once.
    auto collector = FetchResultCollector::create(completionHandler, participants.size());
    auto sharedHandler = collector->sharedHandler();
    for (auto& participant : participants) {
        // Bracketing each call lets the collector count a synchronous answer from this participant
        // once, however often that participant calls the handler.
        collector->participantWillBeCalled();
        participant->application_didReceiveRemoteNotification_fetchCompletionHandler(
            application, userInfo, sharedHandler.get());
        collector->participantWasCalled();
    }
}
