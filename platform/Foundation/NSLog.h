#pragma once

#include <functional>
#include <string_view>

// Writes one line to the system log (standard error), its control characters
// escaped, so that no text it quotes can start another. Never pass a secret.
void NSLog(std::string_view message);

// While set, every line goes to `sink` instead, exactly as it would have been
// written (newline included), one call at a time. An empty sink restores
// standard error.
using LogSink = std::function<void(std::string_view written)>;
void setLogSinkForTesting(LogSink);
