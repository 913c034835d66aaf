#pragma once

#include "AppDelegate.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

// An app folder made from the shipped resources, with the shared
// application and its delegate made as UIApplicationMain makes them, but
// driven by the test on the main thread.
class AppFixture : public ::testing::Test {
protected:
    AppFixture();

    // Copies a shipped resource into the app folder.
    void addResource(std::string_view name);
    // Runs the launch callback, as the system does.
    bool launch(NSDictionary* launchOptions = nullptr);

    TemporaryFolder m_folder;
    RefPtr<UIApplication> m_application;
    RefPtr<AppDelegate> m_delegate;
};
