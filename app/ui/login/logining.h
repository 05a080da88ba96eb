#pragma once

#include <memory>
#include <string>

#include "app/ui/login/sub_wnd.h"
#include "kit/controls/container.h"

namespace app {

// The panel shown while a log-in runs; its controls react to nothing.
class CLogining : public std::enable_shared_from_this<CLogining>, public ISubWnd {
 public:
  CLogining() = default;
  virtual ~CLogining() = default;

  void Init(std::shared_ptr<ISubWndHost> host) override;
  // `param` is not used.
  void Show(bool visible, const std::string& param) override;

 private:
  std::weak_ptr<ISubWndHost> host_;
  kit::CContainerUI* container_ = nullptr;  // "LoginingCtn"
};

}  // namespace app
