#pragma once

#include <string_view>

// Writes one line to the system log (standard error). Never pass a secret.
void NSLog(std::string_view message);
