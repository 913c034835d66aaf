#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Writes what the simulated system did as one output line, {"os":what,...}.
void writeSystemLine(
    std::string_view what, const nlohmann::ordered_json& details = nlohmann::ordered_json::object());
// The same for the run's last line: nothing is written after it.
void writeLastSystemLine(std::string_view what, const nlohmann::ordered_json& details);

// A system line that never changes, such as an answer: built once, then
// written as often as it happens.
class ConstantSystemLine {
public:
    explicit ConstantSystemLine(
        std::string_view what, const nlohmann::ordered_json& details = nlohmann::ordered_json::object());
    void write() const;

private:
    std::string m_line;
};
