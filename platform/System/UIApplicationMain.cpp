/*
 * Runs the app from start to exit. It installs reporting of uncaught exceptions and handling of
 * termination signals, parses the launch options, and creates the shared application, its delegate
 * and the notification registrar. It then queues the launch and starts the event feed on a
 * detached thread. The main queue runs until terminateApplication stops it, and the exit status
 * shows whether writing standard output failed.
 */
#include "UIKit/UIApplicationMain.h"

#include "Foundation/ControlCharacters.h"
#include "Foundation/DispatchQueue.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/StandardOutput.h"
#include "System/EventFeed.h"
#include "System/LaunchOptions.h"
#include "System/RemoteNotificationRegistrar.h"
#include "System/SystemOutput.h"
#include "System/Termination.h"
#include "UIKit/UIApplication.h"
#include "objc/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

// What the device does with an exception nobody caught: report it and end the process.
static void reportUncaughtException()
{
    // This message is kept when terminate is called with no exception in flight.
    std::string message = "*** Terminating app due to an uncaught exception";
    if (auto exception = std::current_exception()) {
        try {
            // Rethrowing lets the catch clauses tell an NSException, with its name and reason,
            // from a standard exception.
            std::rethrow_exception(exception);
        } catch (const NSException& uncaught) {
            message = "*** Terminating app due to uncaught exception '" + uncaught.name() + "', reason: '"
                + uncaught.reason() + "'";
        } catch (const std::exception& uncaught) {
            message += ": " + std::string(uncaught.what());
        } catch (...) {
        }
    }
    // Buffered output is flushed first, so the lines written before the crash come before the
    // report.
    StandardOutput::flushBeforeCrash();
    std::fprintf(stderr, "%s\n", escapeControlCharacters(message).c_str());
    std::fflush(stderr);
    std::abort();
}

static nlohmann::ordered_json describeWindow(UIApplicationDelegate* delegate)
{
    // A delegate that has no window method, or whose window is nil, gives JSON null. Fields
    // further down become null wherever a link is missing.
    auto* window = objc::sendIfAnswered<&UIApplicationDelegate::window>(delegate).value_or(nullptr);
    if (!window)
        return nullptr;
    auto* controller = window->rootViewController();
    auto* view = controller ? controller->view() : nullptr;
    auto* color = view && view->backgroundColor() ? view->backgroundColor()->name().c_str() : nullptr;
    return {
        { "key", window->isKeyWindow() },
        { "visible", !window->isHidden() },
        { "width", window->frame().width },
        { "height", window->frame().height },
        { "rootViewController", controller ? nlohmann::ordered_json(controller->isa().name()) : nullptr },
        { "rootViewClass", view ? nlohmann::ordered_json(view->isa().name()) : nullptr },
        { "rootViewFrameIsWindow", view && view->frame() == window->frame() },
        { "rootViewBackgroundColor", color ? nlohmann::ordered_json(color) : nullptr },
    };
}

static void launch(UIApplication& application, NSDictionary* launchOptions)
{
    auto* delegate = application.delegate();
    // The "launched" line is written only when the delegate answers the launch callback; the
    // notification is posted either way.
    if (auto answer = objc::sendIfAnswered<&UIApplicationDelegate::application_didFinishLaunchingWithOptions>(
            delegate, &application, launchOptions))
        writeSystemLine("launched", { { "answer", *answer }, { "window", describeWindow(delegate) } });
    NSNotificationCenter::defaultCenter().postNotificationName(
        UIApplicationDidFinishLaunchingNotification, &application);
}

int UIApplicationMain(int argc, char* argv[], const char* principalClassName, const char* delegateClassName)
{
    // The terminate handler is installed first, so an exception raised below is reported.
    std::set_terminate(reportUncaughtException);
    // This must run before any other thread starts, so that every thread inherits the blocked
    // signals.
    handleTerminationSignals();
    if (principalClassName)
        NSException::raise("NSInternalInconsistencyException",
            "This system has no application classes of its own; pass nil.");

    // Launch options are parsed before the application exists, so parsing problems are logged
    // before launch.
    auto launchOptions = launchOptionsFromArguments(argc, argv);
    auto application = UIApplication::createSharedApplication();
    auto* delegateClass = delegateClassName ? objc::Class::named(delegateClassName) : nullptr;
    auto delegate
        = delegateClass ? dynamicDowncast<UIApplicationDelegate>(delegateClass->createInstance()) : nullptr;
    if (!delegate)
        NSException::raise("NSInternalInconsistencyException",
            "Unable to instantiate the UIApplication delegate instance. No class named "
                + std::string(delegateClassName ? delegateClassName : "(nil)") + " is loaded.");
    application->setDelegate(delegate.get());
    installRemoteNotificationRegistrar(*application);

    // The launch is queued before the feed thread starts, so it runs ahead of any event the feed
    // queues.
    DispatchQueue::main().async([application, launchOptions] { launch(*application, launchOptions.get()); });
    // The feed is read only through std::cin, and output never through
    // std::cout: the stream needs no per-character sync with C's stdio.
    std::ios_base::sync_with_stdio(false);
    // Left to itself: after a signal it may wait for input that no longer matters.
    std::thread([] { runEventFeed(std::cin); }).detach();
    // This blocks until terminateApplication stops the main queue.
    DispatchQueue::main().run();
    return StandardOutput::hasFailed() ? EXIT_FAILURE : 0;
}
