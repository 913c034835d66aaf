/*
 * Builds each test's app folder from the shipped resources, points the main bundle at it and makes
 * the shared application and its delegate, so that launch() can drive the delegate's launch
 * callback directly.
 */
#include "app/AppFixture.h"

#include "Foundation/NSBundle.h"

#include <filesystem>

AppFixture::AppFixture()
{
    for (auto name :
        { "Info.plist", "FirebaseConfiguration.plist", "Tolmaren.entitlements", "main.jsbundle" })
        addResource(name);
    // Set before the application and delegate are made, so that bundle lookups during the test
    // resolve inside this folder.
    NSBundle::setMainBundlePathForTesting(m_folder.path().string());
    m_application = UIApplication::createSharedApplication();
    m_delegate = dynamicDowncast<AppDelegate>(objc::Class::named("AppDelegate")->createInstance());
    m_application->setDelegate(m_delegate.get());
}

void AppFixture::addResource(std::string_view name)
{
    auto source = std::filesystem::path(TOLMAREN_SOURCE_DIR) / "app" / "resources" / name;
    // overwrite_existing lets a test copy a resource again over one it already added.
    std::filesystem::copy_file(
        source, m_folder.path() / name, std::filesystem::copy_options::overwrite_existing);
}

bool AppFixture::launch(NSDictionary* launchOptions)
{
    return m_delegate->application_didFinishLaunchingWithOptions(m_application.get(), launchOptions);
}
