/*
 * Formats what the simulated system did as one-line JSON objects whose first key is "os", and
 * writes them to standard output. ConstantSystemLine keeps the formatted text, so repeated events
 * skip the formatting.
 */
#include "System/SystemOutput.h"

#include "Foundation/StandardOutput.h"

static std::string systemLine(std::string_view what, const nlohmann::ordered_json& details)
{
    // ordered_json keeps "os" first. update copies details after it, and a details key named "os"
    // would replace it.
    nlohmann::ordered_json line = { { "os", what } };
    line.update(details);
    return line.dump();
}

void writeSystemLine(std::string_view what, const nlohmann::ordered_json& details)
{
    StandardOutput::writeLine(systemLine(what, details));
}

void writeLastSystemLine(std::string_view what, const nlohmann::ordered_json& details)
{
    StandardOutput::writeLastLine(systemLine(what, details));
}

// The text is formatted once here; write() only sends the stored string.
ConstantSystemLine::ConstantSystemLine(std::string_view what, const nlohmann::ordered_json& details)
    : m_line(systemLine(what, details))
{
}

void ConstantSystemLine::write() const
{
    StandardOutput::writeLine(m_line);
}
