#pragma once

#include "objc/RefPtr.h"

#include <atomic>

// The device. Orientation notifications are generated while more starts
// than stops have been asked for.
class UIDevice final : public objc::Object {
public:
    static UIDevice& currentDevice();

    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();
    // Starts minus stops so far; the system reports it at termination.
    int orientationNotificationRequests() const { return m_generationRequests; }

private:
    UIDevice() = default;
    std::atomic<int> m_generationRequests { 0 };
};
