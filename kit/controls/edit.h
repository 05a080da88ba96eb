#pragma once

#include <cstddef>

#include "kit/controls/label.h"

namespace kit {

// One line of editable text. The user's edits (typed or committed by an
// input method, deletions) raise "textchanged"; losing the focus raises
// "killfocus". A text set by the program raises nothing.
class CEditUI : public CLabelUI {
 public:
  std::string_view GetClass() const override { return "EditUI"; }

  void SetText(std::string text) override;
  bool WantsMouse() const override { return true; }
  bool IsFocusable() const override { return true; }
  bool TakesText() const override { return true; }
  void DoEvent(const Event& event) override;

  // Byte offsets into the UTF-8 text; the selection runs between the anchor
  // and the caret.
  size_t GetCaret() const { return caret_; }
  size_t GetSelectionStart() const { return std::min(anchor_, caret_); }
  size_t GetSelectionEnd() const { return std::max(anchor_, caret_); }
  void SetSelection(size_t anchor, size_t caret);
  // Asked of the window rather than kept here, so that an edit hidden or
  // taken out while focused shows no caret when it comes back.
  bool HasFocus() const;

 protected:
  const AttributeTable& Attributes() const override;
  void PaintContent(Canvas& canvas) override;

 private:
  void Insert(const std::string& text);
  void DeleteSelection();
  void MoveCaret(size_t to, bool extend);
  void OnKey(const Event& event);
  size_t IndexAt(int x);
  void ChangedByUser();

  size_t caret_ = 0;
  size_t anchor_ = 0;
  int scroll_ = 0;  // device pixels of text hidden at the left
  bool selecting_ = false;
  Color selection_color_ = 0xFF3399FF;
};

}  // namespace kit
