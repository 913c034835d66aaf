/*
 * Stores one double of seconds since 1970, fixed at creation; now() fills it from the system
 * clock, and nothing changes it afterwards.
 */
#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

// A moment, as seconds since 1970-01-01 00:00 UTC.
class NSDate final : public objc::Object {
public:
    static Ref<NSDate> create(double secondsSince1970) { return adoptRef(new NSDate(secondsSince1970)); }
    static RefPtr<NSDate> now();

    double timeIntervalSince1970() const { return m_seconds; }

private:
    explicit NSDate(double seconds)
        : m_seconds(seconds)
    {
    }
    double m_seconds;
};
