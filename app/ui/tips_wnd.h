#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/ui/sub_tips_wnd.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"
#include "kit/window/window_wnd.h"
#include "platform/message_queue.h"

namespace app {

class WrenlyManager;

// The overlay that shows a warning or a question over the main window: a
// frameless child window of the same size whose caption drags the main
// window along.
class CTipsWnd : public kit::CWindowWnd,
                 public kit::INotifyUI,
                 public ITipsWnd,
                 public std::enable_shared_from_this<CTipsWnd> {
 public:
  static constexpr const char* kSkinFile = "UITips.xml";

  explicit CTipsWnd(WrenlyManager* owner) : manager_(owner) {}
  ~CTipsWnd() override;

  // Places the overlay over `host` (created on first use, hidden); false
  // when there is no host or the window cannot be made.
  virtual bool Attach(platform::WindowHandle host);
  // Shows the overlay with the JSON text of a WarningTipsInfo; nothing
  // before Attach. `visible` false only hides it.
  virtual void Show(bool visible, const std::string& json);
  virtual platform::WindowHandle GetHWND() const { return kit::CWindowWnd::GetHWND(); }
  bool WindowExists() const;

  kit::CPaintManagerUI* GetPaintManager() override { return &paint_manager_; }
  void CloseTips() override;
  void Notify(kit::Notification& notification) override;

 protected:
  std::string_view GetWindowClassName() const override { return "CTipsWnd"; }
  kit::LResult HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) override;

 private:
  kit::LResult OnCreate();
  void CreatePanels();
  void OnClose();
  void FollowWithOwner(const kit::WindowPos& pos);

  kit::CControlUI* close_button_ = nullptr;
  bool created_ = false;
  kit::CPaintManagerUI paint_manager_;
  WrenlyManager* manager_;
  platform::WindowHandle owner_window_ = nullptr;
  int current_id_ = 0;
  std::map<int, std::shared_ptr<ISubTipsWnd>> panels_;
  // The top-left corner the owner was last moved to.
  kit::Point last_corner_{0, 0};
};

// The scale of the tips window: debug.ini's [UI] "dpi" when set, else the
// display's.
int TipsWindowScale(int debug_dpi, int system_scale);

}  // namespace app
