/*
 * Tests FirebaseDynamicLinks, covering the pending-link search and isDynamicLink. The search runs
 * only when Info.plist switches it on, and it answers later on the main queue as an opened URL of
 * the app's scheme with empty options. isDynamicLink matches URLs by that scheme, ignoring case.
 * The search keeps per-installation state in a folder named after the bundle identifier under
 * XDG_DATA_HOME, or HOME/.local/share when that is unset, so only an installation's first search
 * opens a link. An unwritable folder or an unusable bundle identifier skips the search with a log
 * entry.
 */
#include "Firebase/FirebaseDynamicLinks.h"

#include "FirebaseTestSupport.h"
#include "support/CapturedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// Info.plist fragment that turns the pending-link search on; without it the search does nothing.
constexpr std::string_view searchSwitchedOn = "<key>FirebaseDynamicLinksPendingSearchEnabled</key><true/>\n";

// Each test gets an application whose delegate writes into log.
class FirebaseDynamicLinksSearchTest : public testing::Test {
protected:
    // Collects the URLs of logged open-URL calls, and checks that each came with an empty, non-nil
    // options dictionary on the main thread.
    std::vector<std::string> openedURLs()
    {
        std::vector<std::string> urls;
        for (auto& call : callsOf(log, objc::selector<&UIApplicationDelegate::application_openURL_options>)) {
            urls.push_back(dynamic_cast<NSURL*>(call.argument.get())->absoluteString());
            auto* options = dynamic_cast<NSDictionary*>(call.companion.get());
            EXPECT_TRUE(options && !options->count()) << "the options must be empty, not nil";
            EXPECT_TRUE(call.onMainThread);
        }
        return urls;
    }

    CallLog log;
    RefPtr<RecordingAppDelegate> delegate = RecordingAppDelegate::create(log);
    RefPtr<UIApplication> application = createApplication(delegate.get());
};

TEST_F(FirebaseDynamicLinksSearchTest, FirstSearchAfterInstallationOpensTheNothingFoundLinkOnce)
{
    FixtureApp app(searchSwitchedOn);

    FirebaseDynamicLinks::startPendingLinkSearch();
    EXPECT_THAT(log, IsEmpty()) << "the search completes later, on the main queue";
    DispatchQueue::main().runUntilAllIdleForTesting();
    // A later launch of the same installation.
    FirebaseDynamicLinks::startPendingLinkSearch();
    DispatchQueue::main().runUntilAllIdleForTesting();

    // Only one URL although the search ran twice, because the first run marked the installation in
    // its data folder. By default the scheme of the nothing-found link is the bundle identifier.
    EXPECT_EQ(openedURLs(),
        std::vector<std::string> { "org.tolmaren.fixture://google/link/?dismiss=1&is_weak_match=1" });
    EXPECT_TRUE(fs::is_directory(app.dataHome() / fixtureBundleIdentifier));
}

TEST_F(FirebaseDynamicLinksSearchTest, InfoPlistSwitchesTheSearchOff)
{
    FixtureApp app;

    FirebaseDynamicLinks::startPendingLinkSearch();
    DispatchQueue::main().runUntilAllIdleForTesting();

    EXPECT_THAT(log, IsEmpty());
    // The data folder must not be created, so a later switch-on still counts as the first run.
    EXPECT_FALSE(fs::exists(app.dataHome())) << "a search switched off must not use up the first run";
}

TEST_F(FirebaseDynamicLinksSearchTest, DataFolderFallsBackToTheHomeFolderAndUsesTheCustomScheme)
{
    FixtureApp app(std::string(searchSwitchedOn)
        + "<key>FirebaseDynamicLinksCustomScheme</key><string>tolmarenlinks</string>\n");
    // With XDG_DATA_HOME unset and HOME pointed at the fixture, the folder must land under
    // HOME/.local/share.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", app.path().c_str(), 1);

    FirebaseDynamicLinks::startPendingLinkSearch();
    DispatchQueue::main().runUntilAllIdleForTesting();

    EXPECT_EQ(
        openedURLs(), std::vector<std::string> { "tolmarenlinks://google/link/?dismiss=1&is_weak_match=1" });
    EXPECT_FALSE(fs::is_empty(app.path() / ".local" / "share" / fixtureBundleIdentifier));
}

TEST_F(FirebaseDynamicLinksSearchTest, DataFolderThatCannotBeWrittenSkipsTheSearchWithALogEntry)
{
    FixtureApp app(searchSwitchedOn);
    // A regular file at the path meant for the data folder makes the folder impossible to create.
    auto blocker = app.write("not-a-folder", "a file where the data folder would go");
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);

    CapturedLog capture;
    FirebaseDynamicLinks::startPendingLinkSearch();
    DispatchQueue::main().runUntilAllIdleForTesting();
    auto systemLog = capture.text();

    EXPECT_THAT(log, IsEmpty());
    EXPECT_THAT(systemLog, HasSubstr("skipping the search"));
}

TEST_F(FirebaseDynamicLinksSearchTest, ABundleIdentifierThatIsNotValidNamesNoFolderAndSkipsTheSearch)
{
    // Each identifier is a dot segment, climbs out with .., or holds an empty segment, and each
    // must be refused before any folder is made.
    for (std::string identifier : { "..", ".", "../escape", "a/../..", "org..tolmaren" }) {
        FixtureApp app;
        app.write("Info.plist",
            plistDictionary("<key>CFBundleIdentifier</key><string>" + identifier + "</string>\n"
                + std::string(searchSwitchedOn)));

        CapturedLog capture;
        FirebaseDynamicLinks::startPendingLinkSearch();
        DispatchQueue::main().runUntilAllIdleForTesting();
        auto systemLog = capture.text();

        EXPECT_THAT(systemLog, HasSubstr("\"" + identifier + "\" is not valid")) << identifier;
        EXPECT_THAT(log, IsEmpty()) << identifier;
        // Counts every entry under the fixture folder, so any folder the search made would raise
        // the count above the two files the fixture wrote.
        auto written = std::distance(fs::recursive_directory_iterator(app.path()), {});
        EXPECT_EQ(written, 2) << identifier << ": only Info.plist and the configuration";
    }
}

TEST(FirebaseDynamicLinks, DynamicLinkIsAURLOfTheCustomSchemeInAnyCase)
{
    FixtureApp app;
    // The scheme must equal the bundle identifier in full, ignoring case. A prefix, a longer name,
    // or the identifier used as a host does not count.
    struct Case {
        std::string_view url;
        bool isDynamicLink;
    } cases[] = {
        { "org.tolmaren.fixture://google/link/?deep_link_id=https%3A%2F%2Ftolmaren.example%2Fa", true },
        { "ORG.Tolmaren.Fixture://google/link/?dismiss=1", true },
        { "org.tolmaren.fixture:", true },
        { "tolmaren://google/link/?dismiss=1", false },
        { "https://org.tolmaren.fixture/google/link", false },
        { "org.tolmaren.fixtures://google/link", false },
        { "org.tolmaren.fixtur://google/link", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(FirebaseDynamicLinks::isDynamicLink(NSURL::URLWithString(c.url).get()), c.isDynamicLink)
            << c.url;
    // A nil URL is never a dynamic link.
    EXPECT_FALSE(FirebaseDynamicLinks::isDynamicLink(nullptr));
}

TEST(FirebaseDynamicLinks, SchemeFollowsTheMainBundle)
{
    // One URL checked under two fixtures: the default scheme rejects it, and a custom scheme
    // written in another case accepts it. So the scheme is read from the current main bundle on
    // each call.
    auto link = NSURL::URLWithString("tolmaren-custom://google/link/?dismiss=1");
    {
        FixtureApp app;
        EXPECT_FALSE(FirebaseDynamicLinks::isDynamicLink(link.get()));
    }
    FixtureApp app("<key>FirebaseDynamicLinksCustomScheme</key><string>Tolmaren-Custom</string>\n");
    EXPECT_TRUE(FirebaseDynamicLinks::isDynamicLink(link.get()));
}

}
