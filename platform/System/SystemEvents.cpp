/*
 * Replays operating-system events on the app from typed feed lines. systemEventDelivery picks a
 * reader by type. The reader checks and converts the line's fields at once, throwing
 * FeedFieldError on a bad field, and returns a closure that holds only the built objects. That
 * closure later sends the delegate or notification-center callback. Answers and handler calls are
 * reported back as system output lines, several of them ConstantSystemLine statics that are built
 * on first use.
 */
#include "System/SystemEvents.h"

#include "Foundation/DispatchQueue.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/ThreadAssertions.h"
#include "System/FeedFields.h"
#include "System/HexadecimalDigit.h"
#include "System/SystemOutput.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UserNotifications/UNUserNotificationCenter.h"

#include <map>

using Json = nlohmann::json;
using Type = Json::value_t;

namespace {

// The constant lines here are never destroyed: a handler may still write one
// from another thread while the process exits.

// Every open-url or continue-activity event is answered with one of two lines.
const ConstantSystemLine& answerLine(std::string_view to, bool answer)
{
    // Each call allocates a new line, so every caller keeps the result in a function-local static
    // and builds it once.
    return *new ConstantSystemLine("answer", { { "to", to }, { "value", answer } });
}

RefPtr<NSURL> requireURL(const Json& line, const char* name)
{
    // requireField ensures a string first. A string that NSURL rejects becomes a FeedFieldError
    // that names the field.
    auto url = NSURL::URLWithString(requireField(line, name, Type::string).get_ref<const std::string&>());
    if (!url)
        throw FeedFieldError { std::string("field '") + name + "' is not a valid URL" };
    return url;
}

RefPtr<NSDictionary> dictionaryField(const Json& line, const char* name, bool required)
{
    // A required field that is missing throws in requireField. An optional one that is absent
    // gives null, as does a converted object that is not an NSDictionary.
    const Json* value
        = required ? &requireField(line, name, Type::object) : optionalField(line, name, Type::object);
    return value ? dynamicDowncast<NSDictionary>(NSJSONSerialization::objectWithJSON(*value)) : nullptr;
}

std::vector<uint8_t> hexadecimalBytes(const std::string& text)
{
    // Odd lengths are rejected before the loop, so text[i + 1] is always in range. An empty string
    // yields no bytes and no error.
    if (text.size() % 2)
        throw FeedFieldError { "field 'deviceToken' must have an even number of hexadecimal digits" };
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexadecimalDigitValue(text[i]);
        int low = hexadecimalDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            throw FeedFieldError { "field 'deviceToken' must be hexadecimal" };
        // For example, "a7" gives high 10 and low 7, so the byte is 10 × 16 + 7 = 167.
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

RefPtr<UNNotification> notificationField(const Json& line)
{
    const auto& notification = requireField(line, "notification", Type::object);
    // Absent text fields become empty strings rather than nil.
    auto text = [&](const char* name) {
        auto* field = optionalField(notification, name, Type::string);
        return field ? field->get<std::string>() : std::string();
    };
    UNNotificationContent content;
    content.title = text("title");
    content.subtitle = text("subtitle");
    content.body = text("body");
    content.sound = text("sound");
    content.categoryIdentifier = text("category");
    content.threadIdentifier = text("thread");
    // The badge is set only when present as an integer; otherwise the content keeps its default.
    if (auto* badge = optionalField(notification, "badge", Type::number_integer))
        content.badge = NSNumber::create(badge->get<int64_t>());
    if (auto userInfo = dictionaryField(notification, "userInfo", false))
        content.userInfo = userInfo;
    auto identifier = requireField(notification, "identifier", Type::string).get<std::string>();
    // The notification's date is the moment the line is read, not the moment the closure runs.
    return UNNotification::create(std::move(identifier), NSDate::now(), std::move(content));
}

std::function<void()> openURL(const Json& line)
{
    auto url = requireURL(line, "url");
    auto options = dictionaryField(line, "options", false);
    // If the delegate does not implement the method, sendCallback yields nothing, which value_or
    // turns into false. A "value": false answer is then written.
    return [url, options] {
        auto answer = UIApplication::sharedApplication()
                          ->sendCallback<&UIApplicationDelegate::application_openURL_options>(
                              url.get(), options.get())
                          .value_or(false);
        // Both lines are built on the first delivery and reused for every later one.
        static const auto& yes = answerLine("open-url", true);
        static const auto& no = answerLine("open-url", false);
        (answer ? yes : no).write();
    };
}

std::function<void()> continueActivity(const Json& line)
{
    auto type = requireField(line, "activityType", Type::string).get<std::string>();
    RefPtr<NSURL> webpageURL;
    // The webpage URL is optional, but when present as a string it must be a valid URL, or the
    // line is rejected.
    if (optionalField(line, "webpageURL", Type::string))
        webpageURL = requireURL(line, "webpageURL");
    auto activity = NSUserActivity::create(type, webpageURL);
    return [activity] {
        // The handler writes its line on each call, so a delegate that calls it twice produces two
        // lines, and one that never calls it produces none.
        auto restorationHandler = UIUserActivityRestorationHandler::create([](NSArray*) {
            static const auto& called = *new ConstantSystemLine("restoration-handler-called");
            called.write();
        });
        auto answer
            = UIApplication::sharedApplication()
                  ->sendCallback<&UIApplicationDelegate::application_continueUserActivity_restorationHandler>(
                      activity.ptr(), restorationHandler.ptr())
                  .value_or(false);
        static const auto& yes = answerLine("continue-activity", true);
        static const auto& no = answerLine("continue-activity", false);
        (answer ? yes : no).write();
    };
}

std::function<void()> registrationToken(const Json& line)
{
    auto token = NSData::create(
        hexadecimalBytes(requireField(line, "deviceToken", Type::string).get<std::string>()));
    return [token] {
        auto* application = UIApplication::sharedApplication();
        // The app is marked registered before the callback, as the registrar does.
        application->setRegisteredForRemoteNotifications(true);
        application->sendCallback<
            &UIApplicationDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken>(
            token.ptr());
    };
}

std::function<void()> registrationError(const Json& line)
{
    auto code = requireField(line, "code", Type::number_integer).get<int64_t>();
    auto description = requireField(line, "description", Type::string).get<std::string>();
    auto userInfo = dictionaryField(line, "userInfo", false);
    // A copy of userInfo gets the description, which overrides any localized-description key the
    // feed put in userInfo.
    auto details = userInfo ? userInfo->mutableCopy() : NSMutableDictionary::create();
    details->setObject_forKey(NSString::create(description), std::string(NSError::localizedDescriptionKey));
    auto error = NSError::create("NSCocoaErrorDomain", code, details);
    return [error] {
        UIApplication::sharedApplication()
            ->sendCallback<
                &UIApplicationDelegate::application_didFailToRegisterForRemoteNotificationsWithError>(
                error.ptr());
    };
}

std::function<void()> remoteNotification(const Json& line)
{
    auto userInfo = dictionaryField(line, "userInfo", true);
    return [userInfo] {
        // The fetch result is written as its integer value, and only if the delegate calls the
        // handler.
        auto handler = UIBackgroundFetchCompletionHandler::create([](UIBackgroundFetchResult result) {
            writeSystemLine("fetch-completion", { { "result", static_cast<int>(result) } });
        });
        UIApplication::sharedApplication()
            ->sendCallback<
                &UIApplicationDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler>(
                userInfo.get(), handler.ptr());
    };
}

std::function<void()> presentNotification(const Json& line)
{
    auto notification = notificationField(line);
    return [notification] {
        auto handler
            = UNNotificationPresentationHandler::create([](UNNotificationPresentationOptions options) {
                  writeSystemLine("presentation-options", { { "value", options } });
              });
        UNUserNotificationCenter::currentNotificationCenter().presentNotification(
            notification.get(), handler.ptr());
    };
}

std::function<void()> notificationResponse(const Json& line)
{
    auto action = requireField(line, "actionIdentifier", Type::string).get<std::string>();
    auto notification = notificationField(line);
    RefPtr<UNNotificationResponse> response;
    // With userText present, the response is a text-input response carrying that text; otherwise
    // it is a plain one.
    if (auto* userText = optionalField(line, "userText", Type::string))
        response
            = UNTextInputNotificationResponse::create(notification, action, userText->get<std::string>());
    else
        response = UNNotificationResponse::create(notification, action);
    return [response] {
        auto handler = UNNotificationResponseHandler::create([] {
            static const auto& completed = *new ConstantSystemLine("response-completed");
            completed.write();
        });
        UNUserNotificationCenter::currentNotificationCenter().receiveResponse(response.get(), handler.ptr());
    };
}

}

std::function<void()> systemEventDelivery(const std::string& type, const Json& line)
{
    using Reader = std::function<void()> (*)(const Json&);
    // The table is built once on the first call; C++ makes that static initialization safe across
    // threads.
    static const std::map<std::string, Reader, std::less<>> readers = {
        { "open-url", openURL },
        { "continue-activity", continueActivity },
        { "registration-token", registrationToken },
        { "registration-error", registrationError },
        { "remote-notification", remoteNotification },
        { "present-notification", presentNotification },
        { "notification-response", notificationResponse },
    };
    auto it = readers.find(type);
    // An unknown type returns an empty function instead of throwing, so the caller can tell it
    // apart from a known type with bad fields.
    return it == readers.end() ? nullptr : it->second(line);
}

void terminateApplication()
{
    // The order is the delegate callback, then the notification, then the last output line, then
    // the end of the main loop. Nothing may write after the last line.
    ASSERT_MAIN_THREAD();
    auto* application = UIApplication::sharedApplication();
    objc::sendIfAnswered<&UIApplicationDelegate::applicationWillTerminate>(
        application->delegate(), application);
    NSNotificationCenter::defaultCenter().postNotificationName(
        UIApplicationWillTerminateNotification, application);
    writeLastSystemLine("terminated",
        { { "orientationNotifications", UIDevice::currentDevice().orientationNotificationRequests() } });
    // Stopping the main queue makes DispatchQueue::main().run() in UIApplicationMain return.
    DispatchQueue::main().stop();
}
