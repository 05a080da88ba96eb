#pragma once

#include <memory>
#include <string>

#include "app/ui/login/sub_wnd.h"
#include "app/ui/login/web_browser_event_handler_ex.h"
#include "framework/bus/control_base.h"
#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/controls/web_browser.h"

namespace app {

// The picture check panel: a page in the browser control, whose address the
// host passes in, with OK and Cancel that both end the check. It is the
// browser control's event handler for its whole life, so the host destroys
// the browser control (or clears its handler) before it releases the panel.
class CPictCheck : public std::enable_shared_from_this<CPictCheck>,
                   public CWebBrowserEventHandlerEx,
                   public framework::control_base,
                   public ISubWnd {
 public:
  CPictCheck() = default;
  virtual ~CPictCheck() = default;

  void Init(std::shared_ptr<ISubWndHost> host) override;
  // `param`: {"new_pic_url": <address>}. Only http and https addresses (and
  // the empty one) are shown; the panel's visibility and focus follow
  // `visible` in any case.
  void Show(bool visible, const std::string& param) override;
  void Notify(kit::Notification& notification) override;

  void BeforeNavigate2(kit::CWebBrowserUI* browser, const std::string& url) override;
  void NavigateError(kit::CWebBrowserUI* browser, const std::string& url, int status) override;
  void NavigateComplete2(kit::CWebBrowserUI* browser, const std::string& url) override;
  void DocumentComplete(kit::CWebBrowserUI* browser, const std::string& url) override;
  // Logs the command and only the length of its data: a picture check hands
  // back a ticket there.
  void OnJsCallback(const std::string& cmd, const std::string& data) override;

 private:
  void ShowPage(const std::string& address);

  std::weak_ptr<ISubWndHost> host_;
  kit::CContainerUI* container_ = nullptr;  // "PictCheckCtn"
  kit::CButtonUI* set_protect_ = nullptr;   // "PCCSetProtect"
  kit::CButtonUI* cancel_ = nullptr;        // "PCCCancel"
  kit::CButtonUI* ok_ = nullptr;            // "PCCOK"
  kit::CWebBrowserUI* browser_ = nullptr;   // "PCCBrowser"
};

}  // namespace app
