#pragma once

#include "Foundation/NSURL.h"
#include "objc/Class.h"

class ScriptBridge;

// What a bridge asks the object that made it.
class ScriptBridgeDelegate : public virtual objc::Object {
public:
    // Where the script bundle lies; asked while the bridge is made and again
    // at each reload, on the main thread. Nil means there is no bundle.
    virtual RefPtr<NSURL> scriptURLForBridge(ScriptBridge*) = 0;

    template <typename T> static void collectAnsweredSelectors(std::vector<std::string_view>& selectors)
    {
        selectors.push_back("scriptURLForBridge:");
    }
};
