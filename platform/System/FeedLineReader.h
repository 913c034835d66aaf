#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

// The longest feed line read, in bytes, not counting its newline.
inline constexpr size_t maximumFeedLineLength = 1024 * 1024;

// Splits the event feed into numbered lines while holding at most one line
// of bounded length: a longer line is given up as soon as it passes the
// bound, and the rest of it is passed over without being kept.
class FeedLineReader {
public:
    struct Line {
        size_t number;
        std::string_view text; // valid until the next call of next()
        bool tooLong;
    };

    explicit FeedLineReader(std::istream& input, size_t maximumLength = maximumFeedLineLength);

    // The next line, or nothing at the end of input. A line that is too long
    // comes without its text.
    std::optional<Line> next();

private:
    std::streambuf& m_input;
    size_t m_maximumLength;
    std::string m_text;
    size_t m_number { 0 };
    bool m_inLineTooLong { false };
};
