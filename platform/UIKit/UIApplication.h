#pragma once

#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIWindow.h"
#include "objc/WeakPtr.h"

#include <functional>

enum class UIApplicationState {
    Active,
    Inactive,
    Background,
};

inline constexpr std::string_view UIApplicationDidFinishLaunchingNotification
    = "UIApplicationDidFinishLaunchingNotification";
inline constexpr std::string_view UIApplicationWillTerminateNotification
    = "UIApplicationWillTerminateNotification";

inline constexpr std::string_view UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr std::string_view UIApplicationLaunchOptionsUserActivityDictionaryKey
    = "UIApplicationLaunchOptionsUserActivityDictionaryKey";
inline constexpr std::string_view UIApplicationLaunchOptionsUserActivityTypeKey
    = "UIApplicationLaunchOptionsUserActivityTypeKey";
inline constexpr std::string_view UIApplicationLaunchOptionsRemoteNotificationKey
    = "UIApplicationLaunchOptionsRemoteNotificationKey";
// The key under which a user-activity dictionary carries the activity itself.
inline constexpr std::string_view UIApplicationLaunchOptionsUserActivityKey
    = "UIApplicationLaunchOptionsUserActivityKey";

// The running app: one per process, made by UIApplicationMain.
class UIApplication final : public UIResponder {
public:
    static UIApplication* sharedApplication();
    static Ref<UIApplication> createSharedApplication();

    // The delegate, kept for the life of the app.
    UIApplicationDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UIApplicationDelegate* delegate) { m_delegate = delegate; }

    // Where application callbacks are sent: the delegate, or an interposer
    // that a library has put in front of it and that forwards to it.
    UIApplicationDelegate* delegateForCallbacks() const
    {
        return m_interposer ? m_interposer.get() : delegate();
    }
    void setCallbackInterposer(UIApplicationDelegate* interposer) { m_interposer = interposer; }
    // Sends an optional callback, with the application as its first argument,
    // to delegateForCallbacks() when that answers it; see objc::sendIfAnswered.
    template <auto Method, typename... Args> auto sendCallback(Args&&... args)
    {
        RefPtr<UIApplicationDelegate> target = delegateForCallbacks();
        return objc::sendIfAnswered<Method>(target.get(), this, std::forward<Args>(args)...);
    }

    UIApplicationState applicationState() const { return m_state; }
    void setApplicationState(UIApplicationState state) { m_state = state; }

    UIWindow* keyWindow() const { return m_keyWindow.get().get(); }
    void setKeyWindow(UIWindow* window) { m_keyWindow = window; }

    // Asks the system for a device token; the answer comes later, on the main
    // thread, as one of the delegate's two registration callbacks.
    void registerForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const { return m_registered; }
    // The system's side of registration.
    void setRemoteNotificationRegistrar(std::function<void()> registrar)
    {
        m_registrar = std::move(registrar);
    }
    void setRegisteredForRemoteNotifications(bool registered) { m_registered = registered; }

private:
    UIApplication() = default;

    RefPtr<UIApplicationDelegate> m_delegate;
    RefPtr<UIApplicationDelegate> m_interposer;
    WeakPtr<UIWindow> m_keyWindow;
    UIApplicationState m_state { UIApplicationState::Active };
    std::function<void()> m_registrar;
    bool m_registered { false };
};
