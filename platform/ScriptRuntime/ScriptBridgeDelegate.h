#pragma once

#include "Foundation/NSURL.h"
#include "objc/Class.h"
#include "objc/Selector.h"

class ScriptBridge;

// What a bridge asks the object that made it.
class ScriptBridgeDelegate : public virtual objc::Object {
public:
    // Where the script bundle lies; asked once, while the bridge is made, on
    // the main thread. Nil means there is no bundle.
    virtual RefPtr<NSURL> scriptURLForBridge(ScriptBridge*) = 0;

    // Required: every delegate answers it.
    template <typename T> static void collectAnsweredSelectors(std::vector<std::string_view>& selectors);
};

OBJC_SELECTOR(ScriptBridgeDelegate, scriptURLForBridge, "scriptURLForBridge:");

template <typename T>
void ScriptBridgeDelegate::collectAnsweredSelectors(std::vector<std::string_view>& selectors)
{
    selectors.push_back(objc::selector<&ScriptBridgeDelegate::scriptURLForBridge>);
}
