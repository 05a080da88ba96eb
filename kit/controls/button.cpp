/*
 * Handles the input, look and skin attributes of buttons and options. DoEvent turns mouse and key
 * events into the hot and pushed flags and repaints, and a completed click or a keyboard Press
 * reaches the virtual Activate, which COptionUI overrides to toggle or to select within a group.
 * State images and colours are chosen from the most specific state down to normal, and an empty
 * image or a zero colour counts as unset. Each class's attribute table is a function-local static
 * chained to its base class's table.
 */
#include "kit/controls/button.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "kit/controls/container.h"
#include "kit/graphics/attribute_values.h"
#include "kit/paint_manager.h"

namespace kit {

void CButtonUI::DoEvent(const Event& event) {
  switch (event.type) {
    case Event::Type::kMouseEnter:
      hot_ = true;
      Invalidate();
      break;
    case Event::Type::kMouseLeave:  // also when disabled while pressed
      hot_ = false;
      pushed_ = false;
      Invalidate();
      break;
    case Event::Type::kButtonDown:
      pushed_ = true;
      Invalidate();
      break;
    case Event::Type::kMouseMove:
      // While the pointer is captured, pushed_ follows whether the pointer is inside the button;
      // the repaint happens only when that changes.
      if (pushed_ != GetPos().Contains(event.point) && GetManager() != nullptr && GetManager()->GetCapture() == this) {
        pushed_ = GetPos().Contains(event.point);
        Invalidate();
      }
      break;
    case Event::Type::kButtonUp: {
      // Saved because pushed_ is cleared and repainted before the click is decided.
      const bool was_pushed = pushed_;
      pushed_ = false;
      Invalidate();
      if (was_pushed && IsVisible() && GetPos().Contains(event.point)) {
        Activate();  // last: a receiver may take this control away
      }
      break;
    }
    case Event::Type::kKeyDown:
      if (event.key == Key::kReturn || event.key == Key::kSpace) Press();
      break;
    default:
      break;
  }
}

Rect CButtonUI::FocusRect() const {
  const Rect text = TextBounds();
  // With no text, the label's own focus rectangle is used unchanged.
  if (text.empty()) return CLabelUI::FocusRect();
  const int out = Scale(kFocusTextGap) + FocusLineWidth();
  return CLabelUI::FocusRect().Union({text.left - out, text.top - out, text.right + out, text.bottom + out});
}

void CButtonUI::Press() {
  if (IsVisible() && IsEnabled()) Activate();  // last: a receiver may take this control away
}

void CButtonUI::Activate() { Notify("click"); }

const AttributeTable& CButtonUI::Attributes() const {
  // Built once, on the first call, on top of CLabelUI's table.
  static const AttributeTable table(&CLabelUI::Attributes(), {
      {"normalimage", TextAttribute(&CButtonUI::normal_image_)},
      {"hotimage", TextAttribute(&CButtonUI::hot_image_)},
      {"pushedimage", TextAttribute(&CButtonUI::pushed_image_)},
      {"disabledimage", TextAttribute(&CButtonUI::disabled_image_)},
      {"hotbkcolor", ParsedAttribute(&CButtonUI::hot_bk_color_, ParseColor)},
      {"pushedbkcolor", ParsedAttribute(&CButtonUI::pushed_bk_color_, ParseColor)},
      {"disabledbkcolor", ParsedAttribute(&CButtonUI::disabled_bk_color_, ParseColor)},
      {"hottextcolor", ParsedAttribute(&CButtonUI::hot_text_color_, ParseColor)},
  });
  return table;
}

std::string CButtonUI::StateImage() const {
  // Order of precedence: disabled, then pushed, then hot; each applies only if its image is set.
  if (!IsEnabled() && !disabled_image_.empty()) return disabled_image_;
  if (pushed_ && !pushed_image_.empty()) return pushed_image_;
  if (hot_ && !hot_image_.empty()) return hot_image_;
  return normal_image_;
}

Color CButtonUI::StateBkColor() const {
  // A zero colour means unset, so a state colour of zero is never chosen over the fallback.
  if (!IsEnabled() && disabled_bk_color_ != 0) return disabled_bk_color_;
  if (pushed_ && pushed_bk_color_ != 0) return pushed_bk_color_;
  if (hot_ && hot_bk_color_ != 0) return hot_bk_color_;
  return GetBkColor();
}

void CButtonUI::PaintBackground(Canvas& canvas) {
  canvas.FillRect(GetPos(), StateBkColor());
  if (!GetBkImage().empty()) canvas.DrawImage(GetPos(), GetBkImage());
  const std::string image = StateImage();
  if (!image.empty()) canvas.DrawImage(GetPos(), image);
}

TextStyle CButtonUI::CurrentTextStyle() const {
  TextStyle style = CLabelUI::CurrentTextStyle();
  // The hot text colour applies to both hot and pushed, and only while enabled.
  if (IsEnabled() && (hot_ || pushed_) && hot_text_color_ != 0) style.color = hot_text_color_;
  return style;
}

void COptionUI::Selected(bool selected, bool notify) {
  // Setting the current state again does nothing and raises no notification.
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  std::vector<COptionUI*> cleared;
  // Every control of the manager is visited, and each other selected option of the same group is
  // cleared and kept so it can be notified after this one.
  if (selected && !group_.empty() && GetManager() != nullptr) {
    GetManager()->ForEachControl([&](CControlUI& control) {
      auto* other = dynamic_cast<COptionUI*>(&control);
      if (other != nullptr && other != this && other->group_ == group_ && other->selected_) {
        other->selected_ = false;
        other->Invalidate();
        cleared.push_back(other);
      }
    });
  }
  // A false result from Notify stops the remaining notifications; the cleared options stay cleared
  // either way.
  if (!notify || !Notify("selectchanged")) return;
  for (COptionUI* other : cleared) {
    if (!other->Notify("selectchanged")) return;
  }
}

void COptionUI::Activate() {
  // "click" is raised before the state changes; a false result leaves the selection unchanged.
  if (!Notify("click")) return;
  if (!group_.empty()) {
    // In a group, clicking the selected option changes nothing, because Selected returns early.
    Selected(true);
  } else {
    Selected(!selected_);
  }
}

const AttributeTable& COptionUI::Attributes() const {
  static const AttributeTable table(&CButtonUI::Attributes(), {
      {"group", TextAttribute(&COptionUI::group_)},
      {"selectedimage", TextAttribute(&COptionUI::selected_image_)},
      {"selected", ParsedAttribute(&COptionUI::selected_, ParseBool)},
      {"selectedbkcolor", ParsedAttribute(&COptionUI::selected_bk_color_, ParseColor)},
  });
  return table;
}

Rect COptionUI::FocusBounds() const {
  // The ring sits outside the control by the gap plus its own width.
  const int out = Scale(kFocusGap) + FocusWidth();
  const Rect& pos = GetPos();
  return {pos.left - out, pos.top - out, pos.right + out, pos.bottom + out};
}

void COptionUI::PaintFocus(Canvas& canvas) { canvas.StrokeContrastingRing(FocusBounds(), FocusWidth()); }

// At least 2 pixels, even where scaling would give less.
int COptionUI::FocusWidth() const { return std::max(2, Scale(2)); }

std::string COptionUI::StateImage() const {
  if (selected_ && !selected_image_.empty()) return selected_image_;
  return CButtonUI::StateImage();
}

Color COptionUI::StateBkColor() const {
  if (selected_ && selected_bk_color_ != 0) return selected_bk_color_;
  return CButtonUI::StateBkColor();
}

}  // namespace kit
