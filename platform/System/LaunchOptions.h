#pragma once

#include "Foundation/NSDictionary.h"

// Builds the launch options from the process arguments:
//   --launch-url URL
//   --launch-activity TYPE [URL]
//   --launch-notification JSON
// Nil when none is given. An argument it does not know, or one whose value
// is not valid, is reported on the system log and left out.
RefPtr<NSDictionary> launchOptionsFromArguments(int argc, char* argv[]);
