/*
 * Open creates the window, moves it to the screen's top-right corner, shows it and starts a close
 * timer. HandleMessage builds the face when the create message arrives, and closes the window when
 * that timer fires or the left button is released. When the window is finally destroyed it posts
 * quit, which ends the thread's message loop. Any message not answered here goes first to the
 * paint manager and then to the base window class.
 */
#include "tools/demo_launcher/started_window.h"

#include <algorithm>
#include <memory>

#include "kit/controls/container.h"
#include "kit/controls/label.h"
#include "kit/window/native_window.h"

namespace demo_launcher {

namespace {

// The timer id, checked against wparam in the timer message so that other timers are left alone.
constexpr kit::WParam kCloseTimer = 1;
constexpr int kTitleFont = 1;
constexpr int kWidth = 272;
constexpr int kHeight = 124;
constexpr int kScreenMargin = 8;

}  // namespace

bool StartedWindow::Open() {
  // Position 0,0 is only provisional; PlaceInTopRightCorner moves the window before it is shown.
  if (Create(nullptr, "Orbweld", 0, 0, 0, 0, kWidth, kHeight) == nullptr) return false;
  PlaceInTopRightCorner();
  ShowWindow(true, true);
  platform::SetTimer(GetHWND(), kCloseTimer, kShownMilliseconds);
  return true;
}

// A notice in the corner rather than the middle, where the downloader's own
// window stands until it has quit.
void StartedWindow::PlaceInTopRightCorner() {
  const kit::Size screen = GetNativeWindow()->ScreenSize();
  const kit::Rect rect = GetWindowRect();
  // With a 1920-wide screen: 1920 - 272 - 8 = 1640. The max keeps the left edge at 0 on a screen
  // narrower than the window plus its margin.
  const int left = std::max(0, screen.cx - rect.width() - kScreenMargin);
  MoveWindow({left, kScreenMargin, left + rect.width(), kScreenMargin + rect.height()});
}

kit::LResult StartedWindow::HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) {
  switch (message) {
    case platform::kCreateMessage:
      // The manager needs the window handle before fonts and the root control are added to it.
      manager_.Init(GetHWND());
      manager_.AddFont(kTitleFont, kit::FontSpec{.size = 16, .bold = true});
      manager_.AttachRoot(BuildFace());
      manager_.SetInitSize({kWidth, kHeight});
      return 0;
    case platform::kTimerMessage:
      if (wparam == kCloseTimer) {
        platform::KillTimer(GetHWND(), kCloseTimer);
        Close();
        return 0;
      }
      // Other timer ids fall through to the manager and the base class.
      break;
    case kit::kLButtonUpMessage:
      Close();
      return 0;
    case platform::kNcDestroyMessage:
      // Posting quit on the final destroy message is what makes MessageLoop return. The message
      // still goes on to the default handling below.
      platform::PostQuitMessage(0);
      break;
    default:
      break;
  }
  kit::LResult result = 0;
  // The manager gets the first chance; only a message it does not claim reaches the base class.
  if (manager_.MessageHandler(message, wparam, lparam, result)) return result;
  return CWindowWnd::HandleMessage(message, wparam, lparam);
}

std::unique_ptr<kit::CControlUI> StartedWindow::BuildFace() const {
  auto root = std::make_unique<kit::CVerticalLayoutUI>();
  root->SetBkColor(0xFF1F2A3A);
  root->SetBorderColor(0xFF5A6B82);
  root->SetBorderSize(1);
  auto title = std::make_unique<kit::CLabelUI>();
  // The title keeps a fixed 46-unit height, and the folder text below it takes the rest of the
  // box.
  title->SetFixedHeight(46);
  title->SetFont(kTitleFont);
  title->SetTextColor(0xFFFFFFFF);
  title->SetTextPadding({16, 16, 16, 0});
  title->SetText("Orbweld has started.");
  root->Add(std::move(title));
  auto folder = std::make_unique<kit::CTextUI>();
  folder->SetTextColor(0xFFB8C4D6);
  folder->SetTextPadding({16, 2, 16, 8});
  folder->SetText(folder_);
  root->Add(std::move(folder));
  return root;
}

}  // namespace demo_launcher
