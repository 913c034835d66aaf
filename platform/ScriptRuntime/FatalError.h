#pragma once

#include <string_view>

// The runtime's unrecoverable error: reports it on the system log and ends
// the app, as a crash does on the device. Called on the main thread.
[[noreturn]] void scriptRuntimeFatalError(std::string_view message);
