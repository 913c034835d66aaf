#pragma once

#include "UIKit/UIView.h"

// A view that shows a map. Making one needs the map service's key.
class MapView final : public UIView {
public:
    // Raises when the map kit holds no key.
    static Ref<MapView> create(CGRect frame = {});

private:
    using UIView::UIView;
};
