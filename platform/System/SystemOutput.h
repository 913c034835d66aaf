#pragma once

#include <nlohmann/json.hpp>

// Writes what the simulated system did as one output line, {"os":what,...}.
void writeSystemLine(
    std::string_view what, const nlohmann::ordered_json& details = nlohmann::ordered_json::object());
// The same for the run's last line: nothing is written after it.
void writeLastSystemLine(std::string_view what, const nlohmann::ordered_json& details);
