#include "UIKit/UIApplication.h"

#include "Foundation/NSLog.h"
#include "Foundation/ThreadAssertions.h"
#include "objc/Exception.h"

// The application lives as long as the process: it is never released, so
// nothing it owns is torn down while the process exits.
static UIApplication* s_sharedApplication;

UIApplication* UIApplication::sharedApplication()
{
    return s_sharedApplication;
}

Ref<UIApplication> UIApplication::createSharedApplication()
{
    if (s_sharedApplication)
        NSException::raise(
            "NSInternalInconsistencyException", "There can only be one UIApplication instance.");
    s_sharedApplication = new UIApplication;
    return *s_sharedApplication;
}

void UIApplication::registerForRemoteNotifications()
{
    ASSERT_MAIN_THREAD();
    if (!m_registrar) {
        NSLog("UIApplication: remote notification registration is not available");
        return;
    }
    m_registrar();
}
