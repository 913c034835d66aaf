#pragma once

// The text of RuntimePrelude.js, compiled in when the runtime is built: the
// script that sets up the script side's API in every new engine.
extern const char* const runtimePrelude;
