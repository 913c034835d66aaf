/*
 * Checks how text from outside the process is handled: control bytes are escaped, log lines stay
 * single, bundle identifiers must have the right shape, and bundle resources are looked up by bare
 * name only. Each test drives one public function with a table of inputs and the outcome expected
 * for each.
 */
#include "Foundation/BundleIdentifier.h"
#include "Foundation/ControlCharacters.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "support/CapturedLog.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(ControlCharacters, AreEscapedAndEverythingElseIsKept)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    for (const auto& [text, escaped] :
        {
            Case { "plain 'quoted' text \\n", "plain 'quoted' text \\n" },
            Case { "a\nevent feed: line 9", "a\\nevent feed: line 9" },
            Case { "\r\t", "\\r\\t" },
            Case { "\x1b[31mred\x7f", "\\x1b[31mred\\x7f" },
            Case { "zero\0byte"s, "zero\\x00byte" },
            Case { "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x99\x82" },
            Case { "next\xc2\x85line, CSI\xc2\x9b", "next\\u0085line, CSI\\u009b" },
            Case { "separators\xe2\x80\xa8\xe2\x80\xa9", "separators\\u2028\\u2029" },
            Case { "lone \x9b, cut \xe2\x80, lead \xff", "lone \\x9b, cut \\xe2\\x80, lead \\xff" },
        })
        EXPECT_EQ(escapeControlCharacters(text), escaped);
}

TEST(NSLog, WritesOneLineWhateverTheMessageHolds)
{
    CapturedLog systemLog;
    // The embedded newline could make one message look like two log lines; the expected text shows
    // it escaped, with one trailing newline added.
    NSLog("event feed: line 1 skipped: unknown type 'x\nevent feed: line 2 skipped: forged'");
    EXPECT_EQ(systemLog.text(),
        "event feed: line 1 skipped: unknown type 'x\\nevent feed: line 2 skipped: forged'\n");
}

TEST(BundleIdentifier, IsDotSeparatedPartsOfLettersDigitsAndHyphens)
{
    for (std::string_view valid : { "org.tolmaren.app", "a", "A-1.b-2", "com.example.my-app9" })
        EXPECT_TRUE(isValidBundleIdentifier(valid)) << valid;
    // 255 characters is the longest identifier accepted; the 256-character one in the list below
    // fails.
    EXPECT_TRUE(isValidBundleIdentifier(std::string(255, 'a')));
    for (std::string invalid : { ""s, "."s, ".."s, "..."s, "a..b"s, ".a"s, "a."s, "../a"s, "a/b"s, "a b"s,
             "a_b"s, "a\nb"s, "a\0b"s, "caf\xc3\xa9"s, std::string(256, 'a') })
        EXPECT_FALSE(isValidBundleIdentifier(invalid)) << invalid;
}

TEST(NSBundle, FindsResourcesOnlyDirectlyInsideItsFolder)
{
    TemporaryFolder outer;
    std::filesystem::create_directory(outer.path() / "app");
    outer.write("outside.entitlements", "x");
    outer.write("app/Tolmaren.entitlements", "x");
    auto bundle = NSBundle::bundleWithPath((outer.path() / "app").string());

    EXPECT_TRUE(bundle->URLForResource_withExtension("Tolmaren", "entitlements"));
    // "../app/Tolmaren" is refused even though it leads back into the bundle, so any name with a
    // separator fails, as do absolute paths, an embedded NUL and the empty name.
    for (std::string name :
        { "../outside"s, "../app/Tolmaren"s, "/etc/passwd"s, "Tolmaren.entitlements\0"s, ""s })
        EXPECT_FALSE(bundle->URLForResource_withExtension(name, "entitlements")) << name;
}
