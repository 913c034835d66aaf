/*
 * Standard output is flushed first so lines written just before the abort are not lost, then the
 * message is logged.
 */
#include "ScriptRuntime/FatalError.h"

#include "Foundation/NSLog.h"
#include "Foundation/StandardOutput.h"

#include <cstdlib>
#include <string>

void scriptRuntimeFatalError(std::string_view message)
{
    StandardOutput::flushBeforeCrash();
    NSLog("Script runtime fatal error: " + std::string(message));
    std::abort();
}
