#pragma once

#include <nlohmann/json.hpp>

// Writes what the simulated system did as one output line, {"os":what,...}.
void writeSystemLine(
    std::string_view what, const nlohmann::ordered_json& details = nlohmann::ordered_json::object());
