/*
 * Shows a small folder dialog whose face is built in code rather than from a skin file, and waits
 * for it in a modal loop. ShowPathDialog creates the window, centres and shows it, selects the
 * proposed folder, then runs the loop until the window is gone. PathDialogWindow builds its face
 * when the native window is created. Clicking OK stores a non-empty path and closes the window.
 * The final destroy message sets done_, which the loop polls; the answer is read only after that.
 */
#include "app/ui/path_dialog.h"

#include <memory>

#include "framework/log/logger.h"
#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/language/language_table.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"
#include "kit/window/display.h"
#include "kit/window/window_wnd.h"

namespace app {

namespace {

// Logs under the same name as MainWindow's logger_.
const framework::Logger g_dialog_log("MainWindowLog");

// In 96-DPI units: the hit test compares unscaled points against the caption rect built from
// these.
constexpr int kWidth = 420;
constexpr int kHeight = 140;
constexpr int kCaptionHeight = 28;

class PathDialogWindow : public kit::CWindowWnd, public kit::INotifyUI {
 public:
  PathDialogWindow(std::string title, std::string start_folder)
      : title_(std::move(title)), start_folder_(std::move(start_folder)) {}

  bool done() const { return done_; }

  // Typing goes into the folder field from the start, replacing the folder
  // it proposes unless the player moves the caret first.
  void FocusFolderField() {
    if (edit_ == nullptr) return;
    manager_.SetFocus(edit_);
    edit_->SetSelection(0, edit_->GetText().size());
  }
  const std::optional<std::string>& answer() const { return answer_; }

  void Notify(kit::Notification& n) override {
    if (n.type != "click" || n.sender == nullptr) return;
    if (n.sender->GetName() == "OK") {
      const std::string text = edit_ != nullptr ? edit_->GetText() : std::string();
      // An OK with an empty field leaves answer_ unset, so it counts the same as Cancel.
      if (!text.empty()) answer_ = text;
      Close();
    } else if (n.sender->GetName() == "Cancel") {
      Close();
    }
  }

 protected:
  std::string_view GetWindowClassName() const override { return "OrbweldPathDialog"; }

  kit::LResult HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) override {
    // The face is built and attached while the native window is being created, so edit_ exists by
    // the time FocusFolderField runs after Create.
    if (message == platform::kCreateMessage) {
      manager_.Init(GetHWND());
      manager_.AttachRoot(BuildFace());
      manager_.SetInitSize({kWidth, kHeight});
      manager_.SetCaptionRect({0, 0, kWidth, kCaptionHeight});
      manager_.AddNotifier(this);
      manager_.SetDialogButtons("OK", "Cancel");  // Return takes the typed folder, Escape cancels
      return 0;
    }
    // The window has no system caption, so the top strip is reported as caption and drags the
    // window; at 150 percent scaling, a point 30 pixels below the top unscales to 20 and is in
    // that strip.
    if (message == kit::kNcHitTestMessage) {
      const kit::Rect window = GetWindowRect();
      const int x = manager_.GetDPIObj().Unscale(kit::PointX(lparam) - window.left);
      const int y = manager_.GetDPIObj().Unscale(kit::PointY(lparam) - window.top);
      return manager_.GetCaptionRect().Contains({x, y}) ? kit::kHitCaption : kit::kHitClient;
    }
    // The last message a window receives; done_ ends the modal loop, and the message is still
    // passed on below.
    if (message == platform::kNcDestroyMessage) done_ = true;
    kit::LResult result = 0;
    if (manager_.MessageHandler(message, wparam, lparam, result)) return result;
    return CWindowWnd::HandleMessage(message, wparam, lparam);
  }

 private:
  // Stacks a caption, the path row, a stretching spacer and the button row; colours are ARGB.
  std::unique_ptr<kit::CControlUI> BuildFace() {
    auto root = std::make_unique<kit::CVerticalLayoutUI>();
    root->SetBkColor(0xFFF7F7F7);
    root->SetBorderColor(0xFF8C8C8C);
    root->SetBorderSize(1);
    auto caption = std::make_unique<kit::CLabelUI>();
    caption->SetFixedHeight(kCaptionHeight);
    caption->SetBkColor(0xFF2B5797);
    caption->SetTextColor(0xFFFFFFFF);
    caption->SetTextPadding({10, 0, 10, 0});
    caption->SetText(title_);
    root->Add(std::move(caption));
    auto edit = std::make_unique<kit::CEditUI>();
    edit->SetName("path");
    edit->SetFixedHeight(28);
    edit->SetTextPadding({6, 0, 6, 0});
    edit->SetBkColor(0xFFFFFFFF);
    edit->SetBorderColor(0xFF8C8C8C);
    edit->SetBorderSize(1);
    edit->SetText(start_folder_);
    edit_ = edit.get();
    auto edit_row = std::make_unique<kit::CHorizontalLayoutUI>();
    edit_row->SetInset({12, 14, 12, 6});
    edit_row->SetFixedHeight(48);
    edit_row->Add(std::move(edit));
    root->Add(std::move(edit_row));
    root->Add(std::make_unique<kit::CControlUI>());  // keeps the buttons at the bottom
    auto buttons = std::make_unique<kit::CHorizontalLayoutUI>();
    buttons->SetFixedHeight(40);
    buttons->SetInset({0, 6, 12, 10});
    buttons->SetChildPadding(8);
    // An empty control that stretches and pushes the buttons to the right edge.
    buttons->Add(std::make_unique<kit::CControlUI>());
    const struct {
      const char* name;
      const char* text_id;
    } kButtons[] = {{"OK", "TXT_OK"}, {"Cancel", "TXT_CANCEL"}};
    for (const auto& label : kButtons) {
      auto button = std::make_unique<kit::CButtonUI>();
      button->SetName(label.name);
      // Without a translation, the button shows its own name.
      button->SetText(kit::LanguageTexts().TextOr(label.text_id, label.name));
      button->SetFixedWidth(80);
      button->SetAlign(kit::HAlign::kCenter);
      button->SetAttribute("bkcolor", "#FFDDE3EC");
      button->SetAttribute("hotbkcolor", "#FFC8D3E2");
      button->SetAttribute("pushedbkcolor", "#FFB0BCCC");
      buttons->Add(std::move(button));
    }
    root->Add(std::move(buttons));
    return root;
  }

  std::string title_;
  std::string start_folder_;
  kit::CEditUI* edit_ = nullptr;
  std::optional<std::string> answer_;
  bool done_ = false;
  kit::CPaintManagerUI manager_;
};

}  // namespace

std::optional<std::string> ShowPathDialog(platform::WindowHandle owner, const std::string& title,
                                          const std::string& start_folder) {
  // Without a display, no window is created and nothing is returned.
  if (kit::IsHeadless()) {
    g_dialog_log.LogE("[PathDialog]no display: the folder dialog cannot be shown");
    return std::nullopt;
  }
  PathDialogWindow dialog{title, start_folder};
  // Created at the origin at full size; CenterWindow then places it over the owner or the screen.
  if (dialog.Create(owner, title, 0, 0, 0, 0, kWidth, kHeight) == nullptr) {
    g_dialog_log.LogE("[PathDialog]the folder dialog could not be created");
    return std::nullopt;
  }
  dialog.CenterWindow();
  dialog.ShowWindow(true, true);
  dialog.FocusFolderField();
  // If the loop ends abnormally, any answer is dropped and nothing is returned.
  if (!kit::RunModalLoop([&dialog] { return dialog.done(); })) return std::nullopt;
  return dialog.answer();
}

}  // namespace app
