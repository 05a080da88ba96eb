#pragma once

#include <memory>
#include <string>

#include "app/ui/sub_tips_wnd.h"

namespace kit {
class CControlUI;
}

namespace app {

struct WarningTipsInfo;

// What one button of the warning panel does, from its parameter text.
struct TipsButtonSetting {
  bool visible = false;
  bool close_wnd = true;
  std::string param;  // empty: the button does nothing
};

// Reads a button's parameter: a JSON object whose integer "visible" above 0
// shows the button and whose integer "close_wnd" above 0 closes the window
// after the click. Only true integers count: 1.0, true or "1" keep the
// defaults. A text that is not a JSON object leaves the button hidden.
TipsButtonSetting ReadTipsButtonSetting(const std::string& param_text);

// The panel with a title, a text and up to two buttons whose parameters are
// broadcast when clicked.
class CWarningTips : public std::enable_shared_from_this<CWarningTips>, public ISubTipsWnd {
 public:
  static constexpr int kId = 1;
  static std::shared_ptr<ISubTipsWnd> Create();

  void Init(const std::shared_ptr<ITipsWnd>& host) override;
  void Show(bool visible, const std::string& json) override;
  void Notify(kit::Notification& notification) override;

 private:
  void ResetInfo();
  void SetInfo(const WarningTipsInfo& info);
  void ApplyInfo();
  void RunButton(const TipsButtonSetting& button);

  std::weak_ptr<ITipsWnd> host_;
  kit::CControlUI* container_ = nullptr;
  kit::CControlUI* title_label_ = nullptr;
  kit::CControlUI* content_label_ = nullptr;
  kit::CControlUI* cancel_button_ = nullptr;
  kit::CControlUI* ok_button_ = nullptr;
  std::string title_;
  std::string content_;
  TipsButtonSetting cancel_;
  TipsButtonSetting confirm_;
};

}  // namespace app
