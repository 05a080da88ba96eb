/*
 * Implements a one-line text editor on top of the label. The caret and anchor are byte offsets,
 * moved across whole UTF-8 characters with GLib helpers. Mouse positions map to offsets through
 * the manager's measuring canvas, keys go through OnKey, and committed text is filtered by
 * Printable and then inserted. Insert and DeleteSelection write through CLabelUI::SetText and set
 * the caret themselves, so this class's SetText override does not move it to the end. PaintContent
 * also updates scroll_ to keep the caret in view.
 */
#include "kit/controls/edit.h"

#include <glib.h>

#include "kit/graphics/attribute_values.h"
#include "kit/paint_manager.h"

namespace kit {
namespace {

size_t NextChar(const std::string& text, size_t at) {
  // An offset at or past the end stays at the end.
  if (at >= text.size()) return text.size();
  // g_utf8_next_char skips one whole UTF-8 sequence, so for a text starting with a two-byte
  // character, 0 becomes 2.
  return static_cast<size_t>(g_utf8_next_char(text.data() + at) - text.data());
}

size_t PreviousChar(const std::string& text, size_t at) {
  if (at == 0) return 0;
  // GLib returns null when no character starts before `at`, and that case maps to 0.
  const char* p = g_utf8_find_prev_char(text.data(), text.data() + at);
  return p == nullptr ? 0 : static_cast<size_t>(p - text.data());
}

// Committed text without line breaks and other control characters, valid UTF-8.
std::string Printable(const std::string& text) {
  // Invalid UTF-8 drops the whole input. The result is then empty, and DoEvent inserts nothing.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return {};
  std::string result;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    // Control characters such as newline and tab are skipped, so the text stays on one line.
    if (g_unichar_iscntrl(c)) continue;
    result.append(p, g_utf8_next_char(p) - p);
  }
  return result;
}

}  // namespace

void CEditUI::SetText(std::string text) {
  CLabelUI::SetText(std::move(text));
  // Any text set through SetText leaves the caret and anchor at its end with nothing selected, and
  // the view unscrolled.
  caret_ = anchor_ = GetText().size();
  scroll_ = 0;
}

bool CEditUI::HasFocus() const { return GetManager() != nullptr && GetManager()->GetFocus() == this; }

void CEditUI::SetSelection(size_t anchor, size_t caret) {
  // Both ends are clamped to the text length.
  anchor_ = std::min(anchor, GetText().size());
  caret_ = std::min(caret, GetText().size());
  Invalidate();
}

const AttributeTable& CEditUI::Attributes() const {
  static const AttributeTable table(&CLabelUI::Attributes(), {
      {"selectedcolor", ParsedAttribute(&CEditUI::selection_color_, ParseColor)},
      // A new text puts the caret at its end, as one set by the program does.
      {"text", [](CControlUI& control, std::string_view value) {
         static_cast<CEditUI&>(control).SetText(std::string(value));
         return true;
       }},
  });
  return table;
}

void CEditUI::DoEvent(const Event& event) {
  switch (event.type) {
    case Event::Type::kSetFocus:
      Invalidate();
      break;
    case Event::Type::kKillFocus:
      // Ending the drag here keeps a later pointer move from extending the selection after focus
      // is gone.
      selecting_ = false;
      Invalidate();
      Notify("killfocus");
      break;
    case Event::Type::kButtonDown:
      // A shift-click keeps the old anchor and extends the selection to the click.
      MoveCaret(IndexAt(event.point.x), (event.modifiers & kShift) != 0);
      selecting_ = true;
      break;
    case Event::Type::kMouseMove:
      if (selecting_) MoveCaret(IndexAt(event.point.x), true);
      break;
    case Event::Type::kButtonUp:
      selecting_ = false;
      break;
    case Event::Type::kKeyDown:
      OnKey(event);
      break;
    case Event::Type::kTextInput: {
      const std::string text = Printable(event.text);
      if (!text.empty()) {
        Insert(text);
        ChangedByUser();
      }
      break;
    }
    default:
      break;
  }
}

void CEditUI::OnKey(const Event& event) {
  const bool extend = (event.modifiers & kShift) != 0;
  const std::string& text = GetText();
  switch (event.key) {
    case Key::kLeft:
      // Left without Shift collapses an existing selection to its start. Otherwise the caret moves
      // back one character, and with Shift the anchor stays put.
      MoveCaret(!extend && anchor_ != caret_ ? GetSelectionStart() : PreviousChar(text, caret_), extend);
      break;
    case Key::kRight:
      MoveCaret(!extend && anchor_ != caret_ ? GetSelectionEnd() : NextChar(text, caret_), extend);
      break;
    case Key::kHome:
      MoveCaret(0, extend);
      break;
    case Key::kEnd:
      MoveCaret(text.size(), extend);
      break;
    case Key::kA:
      // Only Ctrl+A acts here; a typed letter arrives as kTextInput instead.
      if (event.modifiers & kControl) SetSelection(0, text.size());
      break;
    case Key::kBackspace:
    case Key::kDelete:
      // With nothing selected, the selection is widened by one character in the key's direction
      // and then deleted. At the start or end of the text the anchor stays equal to the caret, so
      // nothing is deleted and nothing is notified.
      if (anchor_ == caret_) {
        if (event.key == Key::kBackspace) anchor_ = PreviousChar(text, caret_);
        else anchor_ = NextChar(text, caret_);
      }
      if (anchor_ != caret_) {
        DeleteSelection();
        ChangedByUser();
      }
      break;
    default:
      break;
  }
}

void CEditUI::Insert(const std::string& text) {
  DeleteSelection();
  std::string updated = GetText();
  // Example: with "ab", caret 1 and input "xy", the text becomes "axyb" and the caret is 3.
  updated.insert(caret_, text);
  const size_t caret = caret_ + text.size();
  CLabelUI::SetText(std::move(updated));
  caret_ = anchor_ = caret;
}

void CEditUI::DeleteSelection() {
  if (anchor_ == caret_) return;
  const size_t start = GetSelectionStart();
  std::string updated = GetText();
  updated.erase(start, GetSelectionEnd() - start);
  CLabelUI::SetText(std::move(updated));
  // After a deletion the caret collapses to where the selection began.
  caret_ = anchor_ = start;
}

void CEditUI::MoveCaret(size_t to, bool extend) {
  caret_ = std::min(to, GetText().size());
  if (!extend) anchor_ = caret_;
  Invalidate();
}

void CEditUI::ChangedByUser() {
  Invalidate();
  Notify("textchanged");
}

size_t CEditUI::IndexAt(int x) {
  if (GetManager() == nullptr) return GetText().size();
  Canvas canvas = GetManager()->MeasuringCanvas();
  // The pointer x is turned into a text offset by removing the text rectangle's left edge and
  // adding back the scrolled-away width.
  return canvas.TextIndexAt(GetText(), x - TextRect().left + scroll_, CurrentTextStyle());
}

void CEditUI::PaintContent(Canvas& canvas) {
  const Rect area = TextRect();
  TextStyle style = CurrentTextStyle();
  style.align = HAlign::kLeft;
  const std::string& text = GetText();
  // Laid out once for the caret, the selection and the text.
  const Canvas::TextLine line(canvas, text, style);
  // Keep the caret inside the visible part of a long text.
  const int caret_x = line.Offset(caret_);
  // Scrolling keeps the caret at most 2 pixels inside the right edge. Example: width 100, caret_x
  // 150 and scroll 0 give scroll 52, so the caret is drawn at 98.
  if (caret_x - scroll_ > area.width() - 2) scroll_ = caret_x - area.width() + 2;
  if (caret_x - scroll_ < 0) scroll_ = caret_x;
  canvas.Save();
  canvas.Clip(area);
  // The selection is highlighted only while the edit has the focus.
  if (HasFocus() && anchor_ != caret_) {
    const int from = line.Offset(GetSelectionStart()) - scroll_;
    const int to = line.Offset(GetSelectionEnd()) - scroll_;
    canvas.FillRect({area.left + from, area.top + 2, area.left + to, area.bottom - 2}, selection_color_);
  }
  Rect shifted = area;
  shifted.left -= scroll_;
  // The drawing rectangle is widened to the full line width plus 4, so a long scrolled text is
  // drawn past the visible area and cut only by the clip.
  shifted.right = std::max(shifted.right, shifted.left + line.Width() + 4);
  line.Draw(shifted);
  if (HasFocus()) {
    const int x = area.left + caret_x - scroll_;
    // The caret is at least one device pixel wide and stands 3 pixels inside the text area's top
    // and bottom.
    canvas.FillRect({x, area.top + 3, x + std::max(1, Scale(1)), area.bottom - 3}, style.color);
  }
  canvas.Restore();
}

}  // namespace kit
