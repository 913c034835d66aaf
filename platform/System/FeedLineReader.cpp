/*
 * Splits a stream's buffer into numbered lines, reading byte by byte from the streambuf. A line
 * longer than m_maximumLength is returned once, flagged, with empty text. The rest of that line is
 * skipped on the next call. m_inLineTooLong carries this between calls, and m_number counts every
 * line returned.
 */
#include "System/FeedLineReader.h"

FeedLineReader::FeedLineReader(std::istream& input, size_t maximumLength)
    : m_input(*input.rdbuf())
    , m_maximumLength(maximumLength)
{
}

std::optional<FeedLineReader::Line> FeedLineReader::next()
{
    using Traits = std::streambuf::traits_type;
    // Skips the rest of an overlong line; if input ends there, no line follows.
    if (m_inLineTooLong) {
        int c;
        do
            c = m_input.sbumpc();
        while (c != '\n' && !Traits::eq_int_type(c, Traits::eof()));
        m_inLineTooLong = false;
        if (Traits::eq_int_type(c, Traits::eof()))
            return std::nullopt;
    }
    m_text.clear();
    for (;;) {
        int c = m_input.sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            // A last line with no newline is still returned, but after a final newline, end of
            // input gives no empty line.
            if (m_text.empty())
                return std::nullopt;
            break;
        }
        if (c == '\n')
            break;
        // A line of exactly the maximum length is accepted; only a byte beyond it marks the line
        // too long.
        if (m_text.size() == m_maximumLength) {
            m_inLineTooLong = true;
            return Line { ++m_number, {}, true };
        }
        m_text.push_back(Traits::to_char_type(c));
    }
    return Line { ++m_number, m_text, false };
}
