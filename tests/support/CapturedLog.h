#pragma once

#include <mutex>
#include <string>

// Takes the system log's lines, in place of standard error, for as long as it lives.
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // All that the log would have written so far.
    std::string text() const;

private:
    mutable std::mutex m_lock;
    std::string m_text;
};
