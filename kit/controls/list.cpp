/*
 * Keeps the selected and pressed item indexes in step with clicks and with removals of items,
 * where -1 means no item. Items are hit-tested by their laid-out positions. SelectItem is the only
 * place here that changes the selection and notifies.
 */
#include "kit/controls/list.h"

namespace kit {

bool CListExUI::SelectItem(int index, bool notify) {
  if (index < -1 || index >= GetCount()) return false;
  if (index == current_) return true;
  const int previous = current_;
  current_ = index;
  Invalidate();
  if (notify) Notify("itemselect", static_cast<uintptr_t>(index), previous);
  return true;
}

int CListExUI::ItemAt(Point point) const {
  for (int i = 0; i < GetCount(); ++i) {
    const CControlUI* item = GetItemAt(i);
    if (item->IsVisible() && item->GetPos().Contains(point)) return i;
  }
  return -1;
}

void CListExUI::DoEvent(const Event& event) {
  if (event.type == Event::Type::kButtonDown) {
    // A click selects only when the press and the release fall on the same item. pressed_ is
    // cleared on release, so a release without a press selects nothing.
    pressed_ = ItemAt(event.point);
  } else if (event.type == Event::Type::kButtonUp) {
    const int released = ItemAt(event.point);
    const int pressed = pressed_;
    pressed_ = -1;
    if (released >= 0 && released == pressed) SelectItem(released);
  }
}

bool CListExUI::Remove(CControlUI* control) {
  // Taken before the removal, while the control is still among the items.
  const int index = GetItemIndex(control);
  if (!CVerticalLayoutUI::Remove(control)) return false;
  // Later items shift down by one: with item 3 selected, removing item 1 moves the selection to 2.
  if (index == current_) current_ = -1;
  else if (index < current_) --current_;
  pressed_ = -1;
  return true;
}

void CListExUI::RemoveAll() {
  CVerticalLayoutUI::RemoveAll();
  current_ = pressed_ = -1;
}

void CCircleImgUI::PaintBackground(Canvas& canvas) {
  canvas.FillRect(GetPos(), GetBkColor());
  if (!GetBkImage().empty()) canvas.DrawImageInEllipse(GetPos(), GetBkImage());
}

}  // namespace kit
