#pragma once

#include <string_view>

#include "kit/graphics/geometry.h"
#include "kit/window/window_messages.h"

namespace kit {
class CPaintManagerUI;
}

namespace app {

// The caption hit test of the skinned windows: a client point inside the
// skin's caption rectangle (taken as written, unscaled) drags the window
// when nothing lies under it or only a plain container or layout does
// (`class_under` empty for nothing); every other point is client area.
kit::LResult CaptionHitTest(kit::Point client, const kit::Rect& caption, std::string_view class_under);

// The same for a hit-test message: `packed` holds the screen point as two
// signed 16-bit coordinates; `window` is the window the message is for.
kit::LResult IsCaptionPoint(kit::LParam packed, kit::WindowHandle window, const kit::CPaintManagerUI& manager);

}  // namespace app
