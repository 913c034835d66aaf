#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

// The operating system's events after launch. For a feed line of `type`,
// answers the work that delivers it on the main thread, or an empty function
// for a type the system does not know. Throws FeedFieldError for a line
// whose fields are missing or not valid.
std::function<void()> systemEventDelivery(const std::string& type, const nlohmann::json& line);

// Sends the delegate applicationWillTerminate:, posts the termination
// notification (on which the script thread stops), writes the last output
// line and ends the main loop. Runs on the main thread.
void terminateApplication();
