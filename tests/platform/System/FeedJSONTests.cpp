/*
 * Checks readFeedJSON, the feed's own JSON reader, against nlohmann's parser as a reference. For
 * each text, both must agree on whether it parses and, when it does, sameJSONTree must find the
 * two trees equal. A second test checks that nesting depth is limited only by the text it is
 * given.
 */
#include "System/FeedJSON.h"
#include "support/SameJSONTree.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;

namespace {

// The feed's reader accepts what nlohmann's reader accepts and reads the same tree from it.
TEST(FeedJSON, ReadsExactlyWhatTheLibraryReaderReads)
{
    // The cases cover whitespace, leading raw bytes, duplicate keys, escapes including unpaired
    // surrogates, and raw multibyte sequences both valid and not. They also cover integers at and
    // past the 64-bit limits, out-of-range floats, malformed numbers and literals, stray commas,
    // trailing content, and top-level values that are not objects.
    const std::string cases[] = {
        R"({"type":"open-url","url":"tolmaren://a/1"})",
        " \t\r\n{ \"a\" : [ 1 , -2 , 3.5 , true , false , null , {} , [] ] } \n",
        "\xEF\xBB\xBF{}",
        "\xEF\xBB{}",
        " \xEF\xBB\xBF{}",
        R"({"k":1,"k":"last"})",
        R"({"k":{"a":1},"k":[2]})",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "\u0000"])",
        R"(["\ud800"])",
        R"(["\udc00"])",
        R"(["\ud800\u0041"])",
        R"(["\u12G4"])",
        R"(["\x"])",
        "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\"]",
        "[\"\xC0\xAF\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xE2\x82\"]",
        "[\"\x80\"]",
        "[\"\x7F\"]",
        "[\"a\tb\"]",
        "[\"open",
        "[0, -0, 18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
        "[1e2, 1E-2, 1.5e+3, -0.0, 1e-400, 123456789012345678901234567890]",
        "[1e400]",
        "[-1e400]",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[-]",
        "[1e]",
        "[1e+]",
        "[-01]",
        "[tru]",
        "[nul, 1]",
        "[true false]",
        "{\"a\" 1}",
        "{\"a\":}",
        "{1:2}",
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "{} {}",
        "{}x",
        "",
        "   ",
        "/* no */ {}",
        "123",
        "\"text\"",
        "[[[[[[[[[[]]]]]]]]]]",
        "[[[[[[[[[[]]]]]]]]]",
        "[{\"a\":[{\"b\":[]}, 2]}, {}]",
    };
    for (const auto& text : cases) {
        // With exceptions disallowed, a failed parse gives a discarded value instead of throwing;
        // has_value is compared against that.
        auto expected = json::parse(text, nullptr, false);
        auto read = readFeedJSON(text);
        ASSERT_EQ(read.has_value(), !expected.is_discarded()) << text;
        if (read) {
            EXPECT_TRUE(sameJSONTree(*read, expected)) << text << " read as " << read->dump();
        }
    }
}

// Nesting is bounded only by the line's length, with no recursion that a deep line could overflow.
TEST(FeedJSON, ReadsNestingAsDeepAsALineHolds)
{
    // 500,000 opening brackets followed by as many closing ones must read. One closing bracket
    // fewer must fail, so depth has to be tracked across the whole line.
    constexpr size_t depth = 500'000;
    auto read = readFeedJSON(std::string(depth, '[') + std::string(depth, ']'));
    ASSERT_TRUE(read);
    EXPECT_FALSE(readFeedJSON(std::string(depth, '[') + std::string(depth - 1, ']')));
}

}
