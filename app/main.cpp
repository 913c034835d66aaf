/*
 * Inside an autorelease pool, passes UIApplicationMain the AppDelegate class name so it creates
 * the delegate, then returns its status.
 */
#include "AppDelegate.h"
#include "Foundation/NSString.h"
#include "UIKit/UIApplicationMain.h"
#include "objc/AutoreleasePool.h"

int main(int argc, char* argv[])
{
    auto pool = objc::autoreleasePoolPush();
    int status;
    {
        auto appDelegateClassName = NSStringFromClass(AppDelegate::staticClass());
        status = UIApplicationMain(argc, argv, nullptr, appDelegateClassName->string().c_str());
    }
    objc::autoreleasePoolPop(pool);
    return status;
}
