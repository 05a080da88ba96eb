#pragma once

#include "kit/controls/container.h"

namespace kit {

// A vertical list whose items are controls (usually built from an item
// skin). A click on an item selects it; a change of selection raises
// "itemselect" with the new index as wparam and the previous one as lparam.
class CListExUI : public CVerticalLayoutUI {
 public:
  std::string_view GetClass() const override { return "ListExUI"; }

  int GetCurSel() const { return current_; }
  // Selects item `index` (-1 clears the selection); false for an index
  // outside the items. Selecting the current item changes nothing.
  bool SelectItem(int index, bool notify = true);

  // The selection follows its item; removing the selected item, or all of
  // them, leaves none selected (without "itemselect").
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;

  bool WantsMouse() const override { return true; }
  void DoEvent(const Event& event) override;

 private:
  int ItemAt(Point point) const;
  int current_ = -1;
  int pressed_ = -1;
};

// An image drawn inside the ellipse (a circle for a square control) of the
// control's rectangle, as head images are shown.
class CCircleImgUI : public CControlUI {
 public:
  std::string_view GetClass() const override { return "CircleImgUI"; }

 protected:
  void PaintBackground(Canvas& canvas) override;
};

}  // namespace kit
