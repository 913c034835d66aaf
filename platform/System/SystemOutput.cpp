#include "System/SystemOutput.h"

#include "Foundation/StandardOutput.h"

void writeSystemLine(std::string_view what, const nlohmann::ordered_json& details)
{
    nlohmann::ordered_json line = { { "os", what } };
    line.update(details);
    StandardOutput::writeLine(line.dump());
}
