/*
 * Each view takes an id from a process-wide counter, keeps its own copy of its properties, and
 * asks its bridge to run its component on creation and again whenever the properties are replaced.
 */
#include "ScriptRuntime/RootView.h"

#include "ScriptRuntime/ScriptBridge.h"

#include <atomic>

OBJC_DEFINE_CLASS(RootView)

static int nextRootViewId()
{
    // The counter starts at 0 and pre-increments, so the first id is 1; being atomic, no two views
    // get the same id.
    static std::atomic<int> last { 0 };
    return ++last;
}

Ref<RootView> RootView::create(
    ScriptBridge* bridge, std::string componentName, NSDictionary* initialProperties)
{
    auto view = adoptRef(new RootView(bridge, std::move(componentName), initialProperties));
    view->runApplication();
    return view;
}

RootView::RootView(ScriptBridge* bridge, std::string componentName, NSDictionary* initialProperties)
    : UIView(CGRect {})
    , m_bridge(bridge)
    , m_componentName(std::move(componentName))
    , m_appProperties(initialProperties ? initialProperties->copy() : NSDictionary::create())
    , m_rootViewId(nextRootViewId())
{
    setBackgroundColor(&UIColor::whiteColor());
}

void RootView::setAppProperties(NSDictionary* properties)
{
    // Null properties become an empty dictionary, as in the constructor.
    m_appProperties = properties ? properties->copy() : NSDictionary::create();
    runApplication();
}

void RootView::runApplication()
{
    // Without a bridge, nothing runs.
    if (m_bridge)
        m_bridge->runApplication(m_componentName, m_rootViewId, m_appProperties.get());
}
