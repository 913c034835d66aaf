#pragma once

#include "ScriptRuntime/RootView.h"
#include "ScriptRuntime/ScriptBridge.h"

class UIApplication;

// The runtime's one-time preparation of the app, before any bridge is made.
void setUpScriptRuntime(UIApplication*, bool enableConcurrentRendering);

// Makes the root view that shows `componentName`, and asks the bridge to run
// that component with `initialProperties` once its script has loaded. The
// last argument is accepted and ignored: this runtime draws one way only.
RefPtr<RootView> createRootView(
    ScriptBridge*, std::string_view componentName, NSDictionary* initialProperties, bool);
