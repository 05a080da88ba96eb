#pragma once

#include <memory>
#include <string>

#include "app/ui/login/sub_wnd.h"
#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/controls/label.h"

namespace app {

// The failed log-in panel: the reason of the failure and a retry button.
class CLoginFail : public std::enable_shared_from_this<CLoginFail>, public ISubWnd {
 public:
  CLoginFail() = default;
  virtual ~CLoginFail() = default;

  void Init(std::shared_ptr<ISubWndHost> host) override;
  // `param`: {"err_code": <32-bit integer>, "err_msg": <text>} names the
  // failure; anything else shows the general text.
  void Show(bool visible, const std::string& param) override;
  void Notify(kit::Notification& notification) override;

 private:
  std::weak_ptr<ISubWndHost> host_;
  kit::CContainerUI* container_ = nullptr;  // "LoginFailCtn"
  kit::CLabelUI* tips_ = nullptr;           // "LFCTips"
  kit::CButtonUI* retry_ = nullptr;         // "LFCRetry"
};

}  // namespace app
