#pragma once

// Sets the engine's options for this kind of work, once per process and before its first engine is made: the
// engine cannot take them later. An option that the environment already sets (JSC_<name>) is left to it.
void applyEngineOptions();
