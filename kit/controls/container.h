#pragma once

#include <memory>
#include <vector>

#include "kit/controls/control.h"

namespace kit {

// A control holding others. A plain container gives every child its whole
// inner rectangle (less the child's padding; a fixed width or height is
// kept from the top-left corner). Floating children are placed by their
// "pos" relative to the inner rectangle in every kind of container.
class CContainerUI : public CControlUI {
 public:
  std::string_view GetClass() const override { return "ContainerUI"; }

  int GetCount() const { return static_cast<int>(items_.size()); }
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(const CControlUI* control) const;
  // Takes the control; false (and the control dropped) for a null one.
  bool Add(std::unique_ptr<CControlUI> control);
  bool AddAt(std::unique_ptr<CControlUI> control, int index);
  virtual bool Remove(CControlUI* control);
  virtual void RemoveAll();

  const Rect& GetInset() const { return inset_; }
  void SetInset(const Rect& inset);
  int GetChildPadding() const { return child_padding_; }
  void SetChildPadding(int padding);

  void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
  CControlUI* FindSubControl(std::string_view name) override;
  CControlUI* FindControlAt(Point point) override;
  void SetPos(const Rect& rect) override;
  void Paint(Canvas& canvas, const Rect& dirty) override;

 protected:
  const AttributeTable& Attributes() const override;
  // Places the children that do not float inside `inner`.
  virtual void LayoutChildren(const Rect& inner);
  void PlaceFloating(const Rect& inner);
  const std::vector<std::unique_ptr<CControlUI>>& items() const { return items_; }

 private:
  std::vector<std::unique_ptr<CControlUI>> items_;
  Rect inset_;
  int child_padding_ = 0;
};

// Children one below the other: a child with a fixed height keeps it, the
// others share what is left equally; "childpadding" separates neighbours.
class CVerticalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override { return "VerticalLayoutUI"; }

 protected:
  void LayoutChildren(const Rect& inner) override;
};

// Children side by side, as the vertical layout does it across.
class CHorizontalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override { return "HorizontalLayoutUI"; }

 protected:
  void LayoutChildren(const Rect& inner) override;
};

}  // namespace kit
