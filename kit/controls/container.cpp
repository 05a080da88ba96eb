/*
 * Lays out, hit-tests and paints the child controls a container owns. SetPos subtracts the scaled
 * inset to get the inner rectangle, then calls the virtual LayoutChildren for visible non-floating
 * children and PlaceFloating for floating ones. The vertical and horizontal layouts override
 * LayoutChildren with the shared LayoutAlong helper. Adding, removing or changing the inset or
 * child padding only calls NeedUpdate; positions change at the next SetPos. Removed children go to
 * the manager's ReleaseLater when there is a manager.
 */
#include "kit/controls/container.h"

#include "kit/graphics/attribute_values.h"
#include "kit/paint_manager.h"

namespace kit {
namespace {

// Only visible, non-floating children get a slot in the flow. Floating ones are placed by
// PlaceFloating, and hidden ones keep their last position.
bool TakesPart(const CControlUI& child) { return child.IsVisible() && !child.IsFloat(); }

// Lays children out along one axis. `along` picks the axis: true for
// vertical. Sizes in device pixels; stretched children share the rest, the
// first ones taking the pixels that do not divide evenly.
void LayoutAlong(const std::vector<std::unique_ptr<CControlUI>>& items, const Rect& inner, int child_padding,
                 const DpiScaler& dpi, bool vertical) {
  const int extent = vertical ? inner.height() : inner.width();
  int fixed_total = 0;
  int stretched = 0;
  int count = 0;
  // The first pass sums the space no child shares: each participating child's scaled padding along
  // the axis, its scaled fixed size if it has one, and the gaps between neighbours. Children
  // without a fixed size are counted as stretched.
  for (const auto& child : items) {
    if (!TakesPart(*child)) continue;
    ++count;
    const Rect& pad = child->GetPadding();
    fixed_total += dpi.Scale(vertical ? pad.top + pad.bottom : pad.left + pad.right);
    const int fixed = vertical ? child->GetFixedHeight() : child->GetFixedWidth();
    if (fixed > 0) {
      fixed_total += dpi.Scale(fixed);
    } else {
      ++stretched;
    }
  }
  // n children have n-1 gaps between them, so no gap is reserved before the first child or after
  // the last.
  if (count > 1) fixed_total += dpi.Scale(child_padding) * (count - 1);
  // Example: extent 100, fixed_total 30 and 3 stretched children give rest 70, share 23 and extra
  // 1. The first stretched child gets 24 pixels and the other two get 23. When the fixed parts
  // overflow the extent, rest is clamped to 0 and stretched children get zero size.
  const int rest = std::max(0, extent - fixed_total);
  const int share = stretched > 0 ? rest / stretched : 0;
  int extra = stretched > 0 ? rest % stretched : 0;

  int cursor = vertical ? inner.top : inner.left;
  for (const auto& child : items) {
    if (!TakesPart(*child)) continue;
    const Rect pad{dpi.Scale(child->GetPadding().left), dpi.Scale(child->GetPadding().top),
                   dpi.Scale(child->GetPadding().right), dpi.Scale(child->GetPadding().bottom)};
    const int fixed = vertical ? child->GetFixedHeight() : child->GetFixedWidth();
    int size = fixed > 0 ? dpi.Scale(fixed) : share;
    // Leftover pixels go one each to the earliest stretched children in item order, so the sizes
    // add up exactly to rest.
    if (fixed <= 0 && extra > 0) {
      ++size;
      --extra;
    }
    Rect rect;
    if (vertical) {
      rect.top = cursor + pad.top;
      rect.bottom = rect.top + size;
      rect.left = inner.left + pad.left;
      const int width = child->GetFixedWidth();
      // Across the axis, a fixed width is kept from the left edge. Otherwise the child fills to
      // the inner right edge less its own padding.
      rect.right = width > 0 ? rect.left + dpi.Scale(width) : inner.right - pad.right;
      // The cursor moves past the child, its trailing padding and one gap.
      cursor = rect.bottom + pad.bottom + dpi.Scale(child_padding);
    } else {
      rect.left = cursor + pad.left;
      rect.right = rect.left + size;
      rect.top = inner.top + pad.top;
      const int height = child->GetFixedHeight();
      rect.bottom = height > 0 ? rect.top + dpi.Scale(height) : inner.bottom - pad.bottom;
      cursor = rect.right + pad.right + dpi.Scale(child_padding);
    }
    // When padding is larger than the space available, the rectangle is collapsed to zero size
    // rather than inverted.
    if (rect.right < rect.left) rect.right = rect.left;
    if (rect.bottom < rect.top) rect.bottom = rect.top;
    child->SetPos(rect);
  }
}

const DpiScaler& ScalerOf(const CControlUI& control) {
  static const DpiScaler kUnscaled;
  // A control not yet attached to a manager uses one shared default-constructed scaler, so layout
  // can still run.
  return control.GetManager() != nullptr ? control.GetManager()->GetDPIObj() : kUnscaled;
}

}  // namespace

CControlUI* CContainerUI::GetItemAt(int index) const {
  // An out-of-range index gives null instead of touching the vector.
  return index >= 0 && index < GetCount() ? items_[index].get() : nullptr;
}

int CContainerUI::GetItemIndex(const CControlUI* control) const {
  // This is a linear search by pointer over direct children only; a grandchild gives -1.
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[i].get() == control) return i;
  }
  return -1;
}

bool CContainerUI::Add(std::unique_ptr<CControlUI> control) { return AddAt(std::move(control), GetCount()); }

bool CContainerUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
  // The index may equal GetCount, which appends. When false is returned, the control passed in is
  // destroyed with the parameter.
  if (control == nullptr || index < 0 || index > GetCount()) return false;
  // The child is attached to this container's manager, with this container as parent, before it is
  // stored. A container child passes the manager on to its own children.
  control->SetManager(GetManager(), this);
  items_.insert(items_.begin() + index, std::move(control));
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  // The control is moved out before its slot is erased. With a manager it is handed to
  // ReleaseLater. Without one it is destroyed when `removed` goes out of scope.
  std::unique_ptr<CControlUI> removed = std::move(items_[index]);
  items_.erase(items_.begin() + index);
  NeedUpdate();
  if (GetManager() != nullptr) {
    GetManager()->ReleaseLater(std::move(removed));
  }
  return true;
}

void CContainerUI::RemoveAll() {
  // Clearing after the move leaves items_ empty in a known state, whatever the moved-from vector
  // holds.
  std::vector<std::unique_ptr<CControlUI>> removed = std::move(items_);
  items_.clear();
  NeedUpdate();
  if (GetManager() != nullptr) {
    for (auto& control : removed) GetManager()->ReleaseLater(std::move(control));
  }
}

void CContainerUI::SetInset(const Rect& inset) {
  inset_ = inset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  child_padding_ = padding;
  NeedUpdate();
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CControlUI::SetManager(manager, parent);
  // Each child receives the manager with this container as its parent, and containers repeat this
  // down the whole subtree.
  for (auto& child : items_) child->SetManager(manager, this);
}

CControlUI* CContainerUI::FindSubControl(std::string_view name) {
  // The search is depth-first and pre-order, with the container itself checked before its
  // children.
  if (GetName() == name) return this;
  for (auto& child : items_) {
    if (CControlUI* found = child->FindSubControl(name)) return found;
  }
  return nullptr;
}

CControlUI* CContainerUI::FindControlAt(Point point) {
  if (!IsVisible() || !GetPos().Contains(point)) return nullptr;
  // Children are searched from last to first because later children are painted above earlier
  // ones. If no child contains the point, the container itself is the hit.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (CControlUI* found = (*it)->FindControlAt(point)) return found;
  }
  return this;
}

void CContainerUI::SetPos(const Rect& rect) {
  CControlUI::SetPos(rect);
  const DpiScaler& dpi = ScalerOf(*this);
  // The inset is kept in skin units and scaled here to device pixels.
  const Rect inner{rect.left + dpi.Scale(inset_.left), rect.top + dpi.Scale(inset_.top),
                   rect.right - dpi.Scale(inset_.right), rect.bottom - dpi.Scale(inset_.bottom)};
  LayoutChildren(inner);
  PlaceFloating(inner);
}

void CContainerUI::LayoutChildren(const Rect& inner) {
  const DpiScaler& dpi = ScalerOf(*this);
  for (auto& child : items_) {
    if (!TakesPart(*child)) continue;
    const Rect& pad = child->GetPadding();
    // In the default layout every child gets the whole inner rectangle less its padding, so
    // children overlap.
    Rect rect{inner.left + dpi.Scale(pad.left), inner.top + dpi.Scale(pad.top), inner.right - dpi.Scale(pad.right),
              inner.bottom - dpi.Scale(pad.bottom)};
    if (child->GetFixedWidth() > 0) rect.right = rect.left + dpi.Scale(child->GetFixedWidth());
    if (child->GetFixedHeight() > 0) rect.bottom = rect.top + dpi.Scale(child->GetFixedHeight());
    child->SetPos(rect);
  }
}

void CContainerUI::PlaceFloating(const Rect& inner) {
  const DpiScaler& dpi = ScalerOf(*this);
  for (auto& child : items_) {
    if (!child->IsVisible() || !child->IsFloat()) continue;
    const Rect& pos = child->GetFloatPos();
    // All four float coordinates are offsets from the inner top-left corner, not from the far
    // edges. For example, pos {10,10,60,40} unscaled gives a 50×30 rectangle.
    Rect rect{inner.left + dpi.Scale(pos.left), inner.top + dpi.Scale(pos.top), inner.left + dpi.Scale(pos.right),
              inner.top + dpi.Scale(pos.bottom)};
    if (child->GetFixedWidth() > 0) rect.right = rect.left + dpi.Scale(child->GetFixedWidth());
    if (child->GetFixedHeight() > 0) rect.bottom = rect.top + dpi.Scale(child->GetFixedHeight());
    child->SetPos(rect);
  }
}

const AttributeTable& CContainerUI::Attributes() const {
  // The table is chained to the base control's table, so a container accepts every base attribute
  // plus these two.
  static const AttributeTable table(&CControlUI::Attributes(), {
      {"inset", ParsedAttribute(&CContainerUI::inset_, ParseRect)},
      {"childpadding", ParsedAttribute(&CContainerUI::child_padding_, ParseInt)},
  });
  return table;
}

void CContainerUI::Paint(Canvas& canvas, const Rect& dirty) {
  if (!IsVisible() || !GetPos().Intersects(dirty)) return;
  CControlUI::Paint(canvas, dirty);
  canvas.Save();
  // The container's own background and border are painted first. Children are then clipped to the
  // container's part of the dirty area and painted in item order, later ones on top.
  canvas.Clip(GetPos().Intersect(dirty));
  for (auto& child : items_) child->Paint(canvas, dirty);
  canvas.Restore();
}

void CVerticalLayoutUI::LayoutChildren(const Rect& inner) {
  LayoutAlong(items(), inner, GetChildPadding(), ScalerOf(*this), true);
}

void CHorizontalLayoutUI::LayoutChildren(const Rect& inner) {
  LayoutAlong(items(), inner, GetChildPadding(), ScalerOf(*this), false);
}

}  // namespace kit
