/*
 * Checks PushNotificationModule's static entry points as scripts see them. Device tokens,
 * registration errors, remote notifications and notification responses become events for every
 * listening bridge, and nothing is kept for bridges that listen later. Each remote notification
 * gets a deliveryId. Its fetch completion handler is called once: with the first result the script
 * passes to completeDelivery, or with NoData when nobody listens or the bridge goes away first.
 * Launch payloads come back through launchNotification, and askPermission makes the module listen
 * for itself before it registers.
 */
#include "ScriptModules/PushNotificationModule.h"

#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "platform/ScriptRuntime/ScriptedBridge.h"
#include "support/CapturedLog.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

using nlohmann::json;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Gives null when the JSON is not an object, because the downcast fails.
RefPtr<NSDictionary> dictionary(const json& value)
{
    return dynamicDowncast<NSDictionary>(NSJSONSerialization::objectWithJSON(value));
}

json event(std::string name, json body)
{
    return { { "event", std::move(name) }, { "body", std::move(body) } };
}

// The fetch results a handler was called with, in order.
struct RecordedHandler {
    // Shared with the handler's lambda, so the recorded results stay alive while either one holds
    // them.
    std::shared_ptr<std::vector<UIBackgroundFetchResult>> results
        = std::make_shared<std::vector<UIBackgroundFetchResult>>();
    RefPtr<UIBackgroundFetchCompletionHandler> handler = UIBackgroundFetchCompletionHandler::create(
        [results = results](UIBackgroundFetchResult result) { results->push_back(result); });
};

const std::vector<std::string> allEvents
    = { "register", "registrationError", "remoteNotification", "notificationResponse" };

TEST(PushNotificationModule, DeviceTokensBecomeLowercaseHexadecimalText)
{
    ScriptedBridge script;
    script.listen("PushNotificationModule", { "register" });
    // Bytes 0, 8, 16 up to 248 test both hex digits and the padding: 8 must print as 08 and 16 as
    // 10.
    std::vector<uint8_t> longToken(32);
    for (size_t i = 0; i < longToken.size(); ++i)
        longToken[i] = static_cast<uint8_t>(i * 8);

    // An empty token still gives an event, with an empty string.
    PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(NSData::create({}).ptr());
    PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(
        NSData::create({ 0x00, 0x01, 0x0f, 0x10, 0xab, 0xff }).ptr());
    PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(NSData::create(longToken).ptr());

    auto lines = script.takeLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], event("register", { { "token", "" } }));
    // Each byte becomes two lowercase, zero-padded digits: 0x0f gives 0f and 0xab gives ab.
    EXPECT_EQ(lines[1], event("register", { { "token", "00010f10abff" } }));
    EXPECT_EQ(lines[2]["body"]["token"], "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8");
}

TEST(PushNotificationModule, RegistrationErrorsCarryDescriptionCodeAndUserInfo)
{
    ScriptedBridge script;
    script.listen("PushNotificationModule", { "registrationError" });
    // The error's code goes out as code, its whole userInfo as details, and its localized
    // description as message.
    auto error = NSError::create("NSCocoaErrorDomain", 3000,
        dictionary({
            { std::string(NSError::localizedDescriptionKey),
                "no valid aps-environment entitlement string found for application" },
            { "retry", false },
        }));

    PushNotificationModule::didFailToRegisterForRemoteNotificationsWithError(error.ptr());

    EXPECT_THAT(script.takeLines(),
        ElementsAre(event("registrationError",
            {
                { "message", "no valid aps-environment entitlement string found for application" },
                { "code", 3000 },
                { "details",
                    { { std::string(NSError::localizedDescriptionKey),
                          "no valid aps-environment entitlement string found for application" },
                        { "retry", false } } },
            })));
}

TEST(PushNotificationModule, NewsWhileNobodyListensIsDroppedAndNotReplayed)
{
    ScriptedBridge script;
    auto announceEverything = [] {
        PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(
            NSData::create({ 1, 2 }).ptr());
        PushNotificationModule::didFailToRegisterForRemoteNotificationsWithError(
            NSError::create("domain", 1).ptr());
        // A notification with empty content; its response is dropped like the other news while
        // nobody listens.
        auto notification = UNNotification::create("local-1", NSDate::create(1), {});
        PushNotificationModule::didReceiveNotificationResponse(
            UNNotificationResponse::create(notification, std::string(UNNotificationDefaultActionIdentifier))
                .ptr());
    };

    announceEverything();
    // Listening after the news brings none of it back, and the same holds after stopping and
    // listening again.
    script.listen("PushNotificationModule", allEvents);
    EXPECT_THAT(script.takeLines(), IsEmpty());

    script.stopListening();
    announceEverything();
    script.listen("PushNotificationModule", allEvents);
    EXPECT_THAT(script.takeLines(), IsEmpty());
}

TEST(PushNotificationModule,
    EachRemoteNotificationGetsItsOwnIdAndItsHandlerIsAnsweredOnceWhenTheScriptFinishes)
{
    ScriptedBridge script;
    script.listen("PushNotificationModule", { "remoteNotification" });
    const json alert
        = { { "aps", { { "alert", { { "title", "Hello" }, { "body", "World" } } }, { "badge", 3 } } },
              { "thread", "t-1" } };
    const json silent = { { "aps", { { "content-available", 1 } } }, { "gcm.message_id", "0:1" } };
    RecordedHandler first, second;

    PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(
        dictionary(alert).get(), first.handler.get());
    PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(
        dictionary(silent).get(), second.handler.get());

    auto lines = script.takeLines();
    ASSERT_EQ(lines.size(), 2u);
    std::string ids[2];
    for (size_t i = 0; i < 2; ++i) {
        auto body = lines[i]["body"];
        ids[i] = body["deliveryId"].get<std::string>();
        // Each id must have the shape of an uppercase version-4 UUID.
        EXPECT_TRUE(std::regex_match(
            ids[i], std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
            << ids[i];
        // With its id removed, the body equals the payload as delivered.
        body.erase("deliveryId");
        EXPECT_EQ(body, i == 0 ? alert : silent);
    }
    EXPECT_NE(ids[0], ids[1]);
    // No handler is called until the script completes the delivery.
    EXPECT_THAT(*first.results, IsEmpty());
    EXPECT_THAT(*second.results, IsEmpty());

    // Results 0, 1 and 2 map to NewData, NoData and Failed. The second delivery fails, the first
    // gets NewData, and the first delivery's later completion with 1 is ignored.
    script.call("PushNotificationModule", "completeDelivery", { ids[1], 2 });
    script.call("PushNotificationModule", "completeDelivery", { ids[0], 0 });
    script.call("PushNotificationModule", "completeDelivery", { ids[0], 1 });
    script.takeLines();

    EXPECT_THAT(*first.results, ElementsAre(UIBackgroundFetchResult::NewData));
    EXPECT_THAT(*second.results, ElementsAre(UIBackgroundFetchResult::Failed));
}

TEST(PushNotificationModule, AFetchResultOtherThanTheThreeIsRefusedAndTheDeliveryStaysOpen)
{
    ScriptedBridge script;
    script.listen("PushNotificationModule", { "remoteNotification" });
    RecordedHandler delivery;
    PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(
        dictionary({ { "k", "v" } }).get(), delivery.handler.get());
    auto id = script.takeLines().at(0)["body"]["deliveryId"].get<std::string>();

    // Results 3 and -1, a string result, a missing result and a number as id each give an error
    // line and leave the delivery unanswered.
    for (const json& args :
        { json { id, 3 }, json { id, -1 }, json { id, "0" }, json { id }, json { 7, 0 } }) {
        script.call("PushNotificationModule", "completeDelivery", args);
        auto lines = script.takeLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].contains("error")) << args;
    }
    EXPECT_THAT(*delivery.results, IsEmpty());

    // The same id still completes afterwards, and 1 maps to NoData.
    script.call("PushNotificationModule", "completeDelivery", { id, 1 });
    script.takeLines();
    EXPECT_THAT(*delivery.results, ElementsAre(UIBackgroundFetchResult::NoData));
}

TEST(PushNotificationModule, EveryFetchCompletionHandlerIsCalledExactlyOnce)
{
    using enum UIBackgroundFetchResult;
    auto deliver = [](RecordedHandler& delivery) {
        PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(
            dictionary({ { "n", 1 } }).get(), delivery.handler.get());
    };
    // Stages a delivery that the script completes with result and then again with 0; the second
    // completion must not reach the handler.
    auto finishedWith = [&](int result) {
        return [=](ScriptedBridge& script, RecordedHandler& delivery) {
            script.listen("PushNotificationModule", { "remoteNotification" });
            deliver(delivery);
            auto id = script.takeLines().at(0)["body"]["deliveryId"];
            script.call("PushNotificationModule", "completeDelivery", { id, result });
            script.call("PushNotificationModule", "completeDelivery", { id, 0 });
        };
    };
    // Each case stages one delivery and what the script side does about it.
    // The handler is answered while the bridge runs, once the script side is
    // done with the delivery, or else when the bridge goes away.
    struct Case {
        const char* name;
        std::function<void(ScriptedBridge&, RecordedHandler&)> stage;
        std::optional<UIBackgroundFetchResult> whileTheBridgeRuns;
    };
    // Cases where nobody listens for remoteNotification answer NoData during the call. Completed
    // deliveries get the script's first result. The unfinished delivery is answered only when the
    // bridge is destroyed.
    const Case cases[] = {
        { "nobody listens",
            [&](ScriptedBridge&, RecordedHandler& delivery) {
                deliver(delivery);
                EXPECT_THAT(*delivery.results, ElementsAre(NoData)) << "answered within the call";
            },
            NoData },
        { "the script side listens to other events only",
            [&](ScriptedBridge& script, RecordedHandler& delivery) {
                script.listen("PushNotificationModule", { "register", "notificationResponse" });
                deliver(delivery);
            },
            NoData },
        { "only the module's own listener listens",
            [&](ScriptedBridge& script, RecordedHandler& delivery) {
                // askPermission makes the module listen for itself, which does not count as a
                // listener for deliveries.
                script.call("PushNotificationModule", "askPermission", json::array(), true);
                deliver(delivery);
            },
            NoData },
        { "the last listener goes while the delivery is on its way",
            [&](ScriptedBridge& script, RecordedHandler& delivery) {
                script.listen("PushNotificationModule", { "remoteNotification" });
                // The script side stops listening before the delivery, so the delivery finds no
                // listener.
                script.bridge().runApplication("stopListening", 0, nullptr);
                deliver(delivery);
            },
            NoData },
        { "the script side finishes with new data, then again", finishedWith(0), NewData },
        { "the script side finishes with no data, then again", finishedWith(1), NoData },
        { "the script side finishes as failed, then again", finishedWith(2), Failed },
        { "the script side never finishes",
            [&](ScriptedBridge& script, RecordedHandler& delivery) {
                script.listen("PushNotificationModule", { "remoteNotification" });
                deliver(delivery);
                EXPECT_EQ(script.takeLines().size(), 1u);
            },
            std::nullopt },
    };
    CapturedLog systemLog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedHandler delivery;
        {
            ScriptedBridge script;
            c.stage(script, delivery);
            script.takeLines();
            if (c.whileTheBridgeRuns)
                EXPECT_THAT(*delivery.results, ElementsAre(*c.whileTheBridgeRuns));
            else
                EXPECT_THAT(*delivery.results, IsEmpty());
        }
        // With the bridge gone, every case holds exactly one result, NoData for the delivery the
        // script never finished.
        EXPECT_THAT(*delivery.results, ElementsAre(c.whileTheBridgeRuns.value_or(NoData)));
    }
}

// Two bridges, each with a listening module: both scripts see the delivery,
// and the system hears the first answer only.
TEST(PushNotificationModule, ADeliveryHandedToSeveralListenersIsAnsweredOnce)
{
    RecordedHandler delivery;
    ScriptedBridge first;
    ScriptedBridge second;
    first.listen("PushNotificationModule", { "remoteNotification" });
    second.listen("PushNotificationModule", { "remoteNotification" });
    PushNotificationModule::didReceiveRemoteNotification_fetchCompletionHandler(
        dictionary({ { "n", 1 } }).get(), delivery.handler.get());
    // Both bridges write to the sink of the one made last.
    auto lines = second.takeLines();
    // One delivery gives two events, each with its own deliveryId.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_EQ(line["body"]["n"], 1) << line;
    // Each script completes its own delivery; the other id is unknown to it.
    for (const auto& line : lines)
        first.call("PushNotificationModule", "completeDelivery", { line["body"]["deliveryId"], 0 });
    // The first bridge knows only one of the two ids; its completion with 0 answers the handler
    // with NewData.
    ScriptedBridge::settle();
    EXPECT_THAT(*delivery.results, ElementsAre(UIBackgroundFetchResult::NewData));
    for (const auto& line : lines)
        second.call("PushNotificationModule", "completeDelivery", { line["body"]["deliveryId"], 2 });
    // The second bridge's completion with 2 comes after the handler was answered and adds nothing.
    ScriptedBridge::settle();
    EXPECT_THAT(*delivery.results, ElementsAre(UIBackgroundFetchResult::NewData));
}

// Two bridges, each with a listening module: both scripts get the news whole.
TEST(PushNotificationModule, EveryListeningInstanceGetsTheWholeNews)
{
    ScriptedBridge first;
    ScriptedBridge second;
    first.listen("PushNotificationModule", { "register" });
    second.listen("PushNotificationModule", { "register" });
    // The single byte 0xab gives the token "ab" in both events.
    PushNotificationModule::didRegisterForRemoteNotificationsWithDeviceToken(NSData::create({ 0xab }).ptr());
    // Both bridges write to the sink of the one made last.
    EXPECT_THAT(second.takeLines(),
        ElementsAre(event("register", { { "token", "ab" } }), event("register", { { "token", "ab" } })));
}

TEST(PushNotificationModule, ResponsesAreDescribedWithTheActionAndTypedText)
{
    ScriptedBridge script;
    script.listen("PushNotificationModule", { "notificationResponse" });
    UNNotificationContent content;
    content.title = "Order shipped";
    content.subtitle = "Order 42";
    content.body = "It arrives on Monday";
    content.badge = NSNumber::create(int64_t(2));
    content.sound = "default";
    content.categoryIdentifier = "ORDER";
    content.threadIdentifier = "orders";
    content.userInfo = dictionary({ { "orderId", 42 }, { "aps", { { "alert", "It arrives on Monday" } } } });
    auto notification = UNNotification::create("request-7", NSDate::create(1700000000.5), content);
    auto plain = UNNotification::create("request-8", NSDate::create(1700000001), {});

    PushNotificationModule::didReceiveNotificationResponse(
        UNNotificationResponse::create(notification, std::string(UNNotificationDefaultActionIdentifier))
            .ptr());
    PushNotificationModule::didReceiveNotificationResponse(
        UNTextInputNotificationResponse::create(notification, "REPLY", "On my way").ptr());
    PushNotificationModule::didReceiveNotificationResponse(
        UNNotificationResponse::create(plain, std::string(UNNotificationDismissActionIdentifier)).ptr());

    // The expected description copies the content fields and gives the date in seconds. It adds
    // userInteraction 1 and the action identifier to userInfo, and repeats actionIdentifier at the
    // top level.
    auto description = [&](std::string action) {
        return json {
            { "identifier", "request-7" },
            { "date", 1700000000.5 },
            { "title", "Order shipped" },
            { "subtitle", "Order 42" },
            { "body", "It arrives on Monday" },
            { "badge", 2 },
            { "sound", "default" },
            { "category", "ORDER" },
            { "thread", "orders" },
            { "userInfo",
                { { "orderId", 42 }, { "aps", { { "alert", "It arrives on Monday" } } },
                    { "userInteraction", 1 }, { "actionIdentifier", action } } },
            { "actionIdentifier", action },
        };
    };
    auto reply = description("REPLY");
    // Only the text-input response adds userText.
    reply["userText"] = "On my way";
    // Empty content gives empty strings, a null badge, and a userInfo holding only the two added
    // keys.
    const json dismissal = {
        { "identifier", "request-8" },
        { "date", 1700000001.0 },
        { "title", "" },
        { "subtitle", "" },
        { "body", "" },
        { "badge", nullptr },
        { "sound", "" },
        { "category", "" },
        { "thread", "" },
        { "userInfo",
            { { "userInteraction", 1 }, { "actionIdentifier", UNNotificationDismissActionIdentifier } } },
        { "actionIdentifier", UNNotificationDismissActionIdentifier },
    };
    EXPECT_THAT(script.takeLines(),
        ElementsAre(
            event("notificationResponse", description(std::string(UNNotificationDefaultActionIdentifier))),
            event("notificationResponse", reply), event("notificationResponse", dismissal)));
}

TEST(PushNotificationModule, InitialNotificationIsTheLaunchPayload)
{
    const json payload = { { "aps", { { "alert", "Wake up" } } }, { "orderId", 42 } };
    struct Case {
        const char* name;
        RefPtr<NSDictionary> launchOptions;
        json expected;
    };
    const Case cases[] = {
        { "launched for a notification",
            dictionary({ { UIApplicationLaunchOptionsRemoteNotificationKey, payload } }), payload },
        { "launched by a URL",
            NSDictionary::create(
                { { std::string(UIApplicationLaunchOptionsURLKey), NSURL::URLWithString("tolmaren://x") } }),
            nullptr },
        { "launched plainly", nullptr, nullptr },
    };
    // Only the remote-notification key is read, so a URL launch and a plain launch give null. The
    // result form and the answer form must agree.
    for (const auto& [name, launchOptions, expected] : cases) {
        SCOPED_TRACE(name);
        ScriptedBridge script(launchOptions.get());
        script.call("PushNotificationModule", "launchNotification");
        script.call("PushNotificationModule", "launchNotification", json::array(), true);
        EXPECT_THAT(script.takeLines(),
            ElementsAre(json { { "result", expected } }, json { { "answer", expected } }));
    }
}

TEST(PushNotificationModule, RequestingPermissionListensFirstThenRegistersForRemoteNotifications)
{
    auto application = UIApplication::createSharedApplication();
    ScriptedBridge script;
    auto& module = script.module<PushNotificationModule>();
    std::vector<bool> listeningAtEachRegistration;
    // Records whether the module was listening each time registration was asked for.
    application->setRemoteNotificationRegistrar(
        [&] { listeningAtEachRegistration.push_back(module.isListening()); });

    script.call("PushNotificationModule", "askPermission", json::array(), true);

    EXPECT_THAT(script.takeLines(), ElementsAre(json { { "answer", { { "granted", true } } } }));
    // Listening started before the registrar was called, and registration happened once.
    EXPECT_THAT(listeningAtEachRegistration, ElementsAre(true));
    script.listen("PushNotificationModule", { "register" });
    script.stopListening();
    EXPECT_TRUE(module.isListening()) << "the module's own listener outlives the script side's";
}

}
