#include "UIKit/UIDevice.h"

RefPtr<UIDevice> UIDevice::currentDevice()
{
    static RefPtr<UIDevice> device = adoptRef(new UIDevice);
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
