/*
 * Checks that the map key is taken once per process, that a refusal is logged without echoing the
 * key, and that creating a map view throws NSException while no key is held.
 */
#include "Maps/MapServices.h"
#include "Maps/MapView.h"
#include "objc/Exception.h"
#include "support/CapturedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

static constexpr std::string_view key = "A-map-key_that-is-39-characters-long-00";

TEST(MapServices, KeepsTheFirstKeyAndRefusesLaterOnesWithAWarningThatNeverShowsAKey)
{
    CapturedLog systemLog;
    EXPECT_TRUE(MapServices::provideAPIKey(key));
    EXPECT_FALSE(MapServices::provideAPIKey("another-key-that-is-39-characters-long-0"));
    auto log = systemLog.text();
    EXPECT_THAT(log, HasSubstr("only once"));
    // "key-that" appears only in the refused second key, so this checks that the refused key was
    // not logged.
    EXPECT_THAT(log, Not(HasSubstr("key-that")));
    EXPECT_TRUE(MapServices::hasAPIKey());
    EXPECT_NO_THROW(MapView::create());
}

TEST(MapServices, RefusesAnEmptyKeySoThatTheFirstMapViewRaises)
{
    CapturedLog systemLog;
    EXPECT_FALSE(MapServices::provideAPIKey(""));
    EXPECT_THAT(systemLog.text(), HasSubstr("empty key"));
    EXPECT_FALSE(MapServices::hasAPIKey());
    EXPECT_THROW(MapView::create(), NSException);
    EXPECT_TRUE(MapServices::provideAPIKey(key))
        << "an empty key does not use up the one key the process may give";
}
