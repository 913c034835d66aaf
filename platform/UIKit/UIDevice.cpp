/*
 * Defines the single device object, created on first use and never freed, and its atomic count of
 * orientation-notification requests.
 */
#include "UIKit/UIDevice.h"

UIDevice& UIDevice::currentDevice()
{
    static auto& device = *new UIDevice;
    return device;
}

void UIDevice::beginGeneratingDeviceOrientationNotifications()
{
    ++m_generationRequests;
}

void UIDevice::endGeneratingDeviceOrientationNotifications()
{
    --m_generationRequests;
}
