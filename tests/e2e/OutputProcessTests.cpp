#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <string>

// The app holds its output lines back while the thread that wrote them has
// more work, never longer: a reader of a live app, whose input stays open,
// sees each line once its thread has nothing left to do.

// Reads the app's lines until one holds `text`, for at most `patience`.
static bool outputShows(ChildProcess& app, const std::string& text, std::chrono::seconds patience)
{
    auto deadline = ChildProcess::Clock::now() + patience;
    while (ChildProcess::Clock::now() < deadline) {
        auto line = app.readLine(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChildProcess::Clock::now()));
        if (!line)
            return false;
        if (line->text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST(Output, ALineIsWrittenWhileTheAppIdlesWithItsInputOpen)
{
    struct Case {
        const char* name;
        const char* bundle;
        const char* feed;
        const char* line;
    };
    // A listener-less bundle leaves the link to the main thread alone; the
    // slow component writes once the main thread has long gone idle; the
    // endless one never runs out of work.
    const char* quiet = R"(Runtime.registerComponent("Tolmaren", () => {});)";
    const char* slow = R"(Runtime.registerComponent("Tolmaren", () => {
        const until = Date.now() + 300;
        while (Date.now() < until) {}
        console.log('{"script":"late"}');
    });)";
    const char* endless
        = R"(Runtime.registerComponent("Tolmaren", () => { for (;;) console.log('{"script":"tick"}'); });)";
    for (auto [name, bundle, feed, line] : {
             Case { "the main thread's answer", quiet,
                 "{\"type\":\"idle\"}\n{\"type\":\"open-url\",\"url\":\"tolmaren://x\"}\n", "\"answer\"" },
             Case { "the script thread's line", slow, "", "\"late\"" },
             Case { "a script that writes without end", endless, "", "\"tick\"" },
         }) {
        SCOPED_TRACE(name);
        AppFolderCopy folder;
        folder.write("main.jsbundle", bundle);
        ChildProcess app(folder.executable(), {});
        ASSERT_TRUE(app.write(feed));
        EXPECT_TRUE(outputShows(app, line, std::chrono::seconds(20)));
        app.kill();
        app.wait();
    }
}
