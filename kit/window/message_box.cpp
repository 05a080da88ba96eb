/*
 * Shows a modal message box built from kit controls: a title strip, the text, and a row of buttons
 * chosen from the low four bits of `buttons`. The box's answer starts as the answer that closing
 * gives; a button click replaces it and closes the window. kNcDestroyMessage sets done_, and that
 * is what ends the modal loop in MessageBox. In headless mode, or when creating the window or
 * running the loop fails, the first button's answer is returned instead.
 */
#include "kit/window/message_box.h"

#include <memory>
#include <string>
#include <vector>

#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/controls/label.h"
#include "kit/language/language_table.h"
#include "kit/paint_manager.h"
#include "kit/window/window_wnd.h"
#include "kit/window/x11_display.h"
#include "platform/debug_output.h"

namespace kit {
namespace {

// `label` names the button and is its text when the language table has
// none under `text_id`.
struct Choice {
  const char* label;
  const char* text_id;
  // The value MessageBox returns when this button is clicked.
  int result;
};

// Only the low four bits select the buttons, so 0x14 gives Yes/No, and any value other than 0x1 or
// 0x4 gives a lone OK.
std::vector<Choice> ChoicesOf(int buttons) {
  switch (buttons & 0xF) {
    case kMbOkCancel:
      return {{"OK", "TXT_OK", kIdOk}, {"Cancel", "TXT_CANCEL", kIdCancel}};
    case kMbYesNo:
      return {{"Yes", "TXT_YES", kIdYes}, {"No", "TXT_NO", kIdNo}};
    default:
      return {{"OK", "TXT_OK", kIdOk}};
  }
}

// Every case here matches a result in the same case of ChoicesOf, so CloseLabel always finds a
// button.
int CloseAnswer(int buttons) {
  switch (buttons & 0xF) {
    case kMbOkCancel: return kIdCancel;
    case kMbYesNo: return kIdNo;
    default: return kIdOk;
  }
}

// The button whose answer closing the box gives.
std::string CloseLabel(int buttons) {
  // For example, kMbOkCancel gives "Cancel" and a lone OK gives "OK".
  for (const Choice& choice : ChoicesOf(buttons)) {
    if (choice.result == CloseAnswer(buttons)) return choice.label;
  }
  return {};
}

class MessageBoxWindow : public CWindowWnd, public INotifyUI {
 public:
  // answer_ starts as the close answer, so a box closed without a button click returns it.
  MessageBoxWindow(std::string text, std::string caption, int buttons)
      : text_(std::move(text)), caption_(std::move(caption)), buttons_(buttons), answer_(CloseAnswer(buttons)) {}

  bool done() const { return done_; }
  int answer() const { return answer_; }

  void Notify(Notification& n) override {
    if (n.type != "click") return;
    for (const Choice& choice : ChoicesOf(buttons_)) {
      // Buttons are matched by name, which is the English label; translated text on a button does
      // not affect the match.
      if (n.sender->GetName() == choice.label) {
        answer_ = choice.result;
        Close();
      }
    }
  }

 protected:
  std::string_view GetWindowClassName() const override { return "KitMessageBox"; }

  LResult HandleMessage(MessageId message, WParam wparam, LParam lparam) override {
    if (message == platform::kCreateMessage) {
      manager_.Init(GetHWND());
      manager_.AttachRoot(BuildFace());
      // The initial size matches the 360 by 150 that MessageBox creates the window with, and the
      // caption rectangle covers the 28-pixel title label.
      manager_.SetInitSize({360, 150});
      manager_.SetCaptionRect({0, 0, 360, 28});
      manager_.AddNotifier(this);
      // Return answers with the first button, Escape as closing the box does.
      manager_.SetDialogButtons(ChoicesOf(buttons_).front().label, CloseLabel(buttons_));
      return 0;
    }
    if (message == kNcHitTestMessage) {
      const Rect window = GetWindowRect();
      // The pointer arrives in screen device pixels; it is made relative to the window and
      // unscaled to compare with the caption rectangle. At scale 2, a point 40 pixels below the
      // top gives y = 20, which is inside the 28-pixel strip.
      const int x = manager_.GetDPIObj().Unscale(PointX(lparam) - window.left);
      const int y = manager_.GetDPIObj().Unscale(PointY(lparam) - window.top);
      const bool in_caption = manager_.GetCaptionRect().Contains({x, y});
      return in_caption ? kHitCaption : kHitClient;
    }
    // done_ is set, but the message still goes on to the manager and the base class so that their
    // cleanup runs.
    if (message == platform::kNcDestroyMessage) done_ = true;
    LResult result = 0;
    // The paint manager handles the message first; anything it leaves goes to CWindowWnd.
    if (manager_.MessageHandler(message, wparam, lparam, result)) return result;
    return CWindowWnd::HandleMessage(message, wparam, lparam);
  }

 private:
  std::unique_ptr<CControlUI> BuildFace() {
    auto root = std::make_unique<CVerticalLayoutUI>();
    root->SetBkColor(0xFFF7F7F7);
    root->SetBorderColor(0xFF8C8C8C);
    root->SetBorderSize(1);
    auto title = std::make_unique<CLabelUI>();
    title->SetFixedHeight(28);
    title->SetBkColor(0xFF2B5797);
    title->SetTextColor(0xFFFFFFFF);
    title->SetTextPadding({10, 0, 10, 0});
    title->SetText(caption_);
    root->Add(std::move(title));
    auto body = std::make_unique<CTextUI>();
    body->SetTextPadding({14, 10, 14, 6});
    body->SetText(text_);
    root->Add(std::move(body));
    auto row = std::make_unique<CHorizontalLayoutUI>();
    row->SetFixedHeight(40);
    row->SetInset({0, 6, 10, 10});
    row->SetChildPadding(8);
    // An empty control with no fixed width comes first in the row and takes the free width, which
    // pushes the 80-pixel buttons to the right.
    row->Add(std::make_unique<CControlUI>());
    for (const Choice& choice : ChoicesOf(buttons_)) {
      auto button = std::make_unique<CButtonUI>();
      button->SetName(choice.label);
      // Without an entry in the language table, the button shows its English label.
      button->SetText(LanguageTexts().TextOr(choice.text_id, choice.label));
      button->SetFixedWidth(80);
      button->SetAlign(HAlign::kCenter);
      button->SetAttribute("bkcolor", "#FFDDE3EC");
      button->SetAttribute("hotbkcolor", "#FFC8D3E2");
      button->SetAttribute("pushedbkcolor", "#FFB0BCCC");
      row->Add(std::move(button));
    }
    root->Add(std::move(row));
    return root;
  }

  std::string text_;
  std::string caption_;
  int buttons_;
  int answer_;
  bool done_ = false;
  CPaintManagerUI manager_;
};

}  // namespace

int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption, int buttons) {
  // The first choice gives OK, OK or Yes for the three button sets.
  const int default_answer = ChoicesOf(buttons).front().result;
  if (IsHeadless()) {
    platform::WriteDebugOutput("[MessageBox] " + std::string(caption) + ": " + std::string(text) + "\n");
    return default_answer;
  }
  MessageBoxWindow box{std::string(text), std::string(caption), buttons};
  // If the window cannot be created, the default answer is returned without waiting.
  if (box.Create(owner, caption, 0, 0, 0, 0, 360, 150) == nullptr) return default_answer;
  box.CenterWindow();
  box.ShowWindow(true, true);
  // When RunModalLoop returns false, any answer stored in the box is ignored and the default is
  // returned.
  if (!RunModalLoop([&box] { return box.done(); })) return default_answer;
  return box.answer();
}

}  // namespace kit
