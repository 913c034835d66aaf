#include "ScriptRuntime/FatalError.h"

#include "Foundation/NSLog.h"

#include <cstdlib>
#include <string>

void scriptRuntimeFatalError(std::string_view message)
{
    NSLog("Script runtime fatal error: " + std::string(message));
    std::abort();
}
