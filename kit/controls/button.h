#pragma once

#include <string>

#include "kit/controls/label.h"

namespace kit {

// A label that takes clicks: a release inside the button after a press on
// it raises "click" while it is visible (a disabled one is given no input). Its look follows its
// state: normal, hot (pointer over it), pushed, disabled.
class CButtonUI : public CLabelUI {
 public:
  std::string_view GetClass() const override { return "ButtonUI"; }

  bool WantsMouse() const override { return true; }
  bool IsTabStop() const override { return true; }
  void DoEvent(const Event& event) override;
  // A click from the keyboard (Return or Space on the focused button, or a
  // dialog's default and cancel keys): only a visible, enabled button takes it.
  void Press();

  bool IsHot() const { return hot_; }
  bool IsPushed() const { return pushed_; }

 protected:
  const AttributeTable& Attributes() const override;
  // Just inside the button, widened where its text comes closer than that:
  // a link is text from edge to edge on its parent's ground, and its
  // outline goes round the text, a pixel clear of it, not through it.
  Rect FocusRect() const override;
  // Called for a completed click; raises "click".
  virtual void Activate();
  void PaintBackground(Canvas& canvas) override;
  TextStyle CurrentTextStyle() const override;
  // The image and colour of the current state, falling back to normal.
  virtual std::string StateImage() const;
  virtual Color StateBkColor() const;

 private:
  static constexpr int kFocusTextGap = 1;

  bool hot_ = false;
  bool pushed_ = false;
  std::string normal_image_, hot_image_, pushed_image_, disabled_image_;
  Color hot_bk_color_ = 0, pushed_bk_color_ = 0, disabled_bk_color_ = 0;
  Color hot_text_color_ = 0;
};

// A button with a selected state: a check box on its own, or one of a radio
// group (attribute "group"), where selecting one clears the others and a
// click on the selected one changes nothing. "selectchanged" is raised only
// when the state really changes, by a click or by a notifying Selected().
class COptionUI : public CButtonUI {
 public:
  std::string_view GetClass() const override { return "OptionUI"; }

  bool IsSelected() const { return selected_; }
  void Selected(bool selected, bool notify = true);
  const std::string& GetGroup() const { return group_; }

  // A check box is often no larger than its mark: its focus outline goes
  // round it, a pixel away, in whichever of dark and light stands out from
  // what is around it, and leaves the box itself as it is.
  void PaintFocus(Canvas& canvas) override;
  Rect FocusBounds() const override;

 protected:
  const AttributeTable& Attributes() const override;
  void Activate() override;
  std::string StateImage() const override;
  Color StateBkColor() const override;

 private:
  static constexpr int kFocusGap = 1;
  int FocusWidth() const;

  bool selected_ = false;
  std::string group_;
  std::string selected_image_;
  Color selected_bk_color_ = 0;
};

}  // namespace kit
