/*
 * Collects the log's output into one string by installing a sink on construction and removing it
 * on destruction; a mutex guards every append and read.
 */
#include "support/CapturedLog.h"

#include "Foundation/NSLog.h"

CapturedLog::CapturedLog()
{
    setLogSinkForTesting([this](std::string_view written) {
        std::scoped_lock locker(m_lock);
        m_text += written;
    });
}

CapturedLog::~CapturedLog()
{
    setLogSinkForTesting({});
}

std::string CapturedLog::text() const
{
    std::scoped_lock locker(m_lock);
    return m_text;
}
