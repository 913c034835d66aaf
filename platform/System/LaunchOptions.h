#pragma once

#include "Foundation/NSDictionary.h"

// Builds the launch options from the process arguments:
//   --launch-url URL
//   --launch-activity TYPE [URL]
//   --launch-notification JSON
// Nil when none is given. An argument it does not know, one whose value is
// not valid, or one given again, is reported on the system log and left out:
// of each option given more than once, the first one is used.
RefPtr<NSDictionary> launchOptionsFromArguments(int argc, char* argv[]);
