/*
 * Preparation needs nothing beyond a main-thread check, and the root view is made without the
 * rendering flag.
 */
#include "ScriptRuntime/ScriptRuntime.h"

#include "Foundation/ThreadAssertions.h"

void setUpScriptRuntime(UIApplication*, bool)
{
    ASSERT_MAIN_THREAD();
}

RefPtr<RootView> createRootView(
    ScriptBridge* bridge, std::string_view componentName, NSDictionary* initialProperties, bool)
{
    return RootView::create(bridge, std::string(componentName), initialProperties);
}
