#pragma once

#include <memory>
#include <string>

#include "app/ui/login/sub_wnd.h"
#include "kit/controls/container.h"
#include "kit/controls/label.h"

namespace app {

// The security scan panel: one line telling how the scan goes.
class CSecurityCheck : public std::enable_shared_from_this<CSecurityCheck>, public ISubWnd {
 public:
  CSecurityCheck() = default;
  virtual ~CSecurityCheck() = default;

  void Init(std::shared_ptr<ISubWndHost> host) override;
  // An empty `param` starts the panel over with the scanning text; any other
  // leaves the text as it is.
  void Show(bool visible, const std::string& param) override;
  void ShowRiskFound() override;
  void ShowScanning() override;
  void ShowScanFinished() override;

 private:
  void SetTips(const char* text);

  std::weak_ptr<ISubWndHost> host_;
  kit::CContainerUI* container_ = nullptr;  // "SecurityCheckCtn"
  kit::CLabelUI* tips_ = nullptr;           // "SCCTips"
};

}  // namespace app
