#pragma once

#include <string_view>

// Writes one line to the system log (standard error), its control characters
// escaped, so that no text it quotes can start another. Never pass a secret.
void NSLog(std::string_view message);
