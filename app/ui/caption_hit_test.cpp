/*
 * Decides whether a hit-test point drags a skinned window. IsCaptionPoint turns the packed screen
 * point into a window-relative one and finds the control there, then CaptionHitTest applies the
 * rules.
 */
#include "app/ui/caption_hit_test.h"

#include "kit/controls/control.h"
#include "kit/paint_manager.h"
#include "kit/window/window_wnd.h"

namespace app {

kit::LResult CaptionHitTest(kit::Point client, const kit::Rect& caption, std::string_view class_under) {
  // The bounds are half-open: with right at 100, a point at x=100 is client area.
  const bool in_caption = caption.left <= client.x && client.x < caption.right && caption.top <= client.y &&
                          client.y < caption.bottom;
  if (!in_caption) return kit::kHitClient;
  if (class_under.empty() || class_under == "ContainerUI" || class_under == "VerticalLayoutUI" ||
      class_under == "HorizontalLayoutUI") {
    return kit::kHitCaption;
  }
  return kit::kHitClient;
}

kit::LResult IsCaptionPoint(kit::LParam packed, kit::WindowHandle window, const kit::CPaintManagerUI& manager) {
  kit::Point client{kit::PointX(packed), kit::PointY(packed)};
  // When the handle has no window object, the screen point is used as it is.
  if (const kit::CWindowWnd* owner = kit::CWindowWnd::FromHandle(window)) {
    const kit::Rect frame = owner->GetWindowRect();
    client.x -= frame.left;
    client.y -= frame.top;
  }
  const kit::CControlUI* under = manager.FindControl(client);
  return CaptionHitTest(client, manager.GetCaptionRect(), under != nullptr ? under->GetClass() : std::string_view());
}

}  // namespace app
