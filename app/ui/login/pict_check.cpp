/*
 * Registers the picture check panel, reads the page address from the host's JSON, refuses any
 * address that is not http or https, and forwards the OK and Cancel clicks to the host as the end
 * of the check. The browser control's events are only logged.
 */
#include "app/ui/login/pict_check.h"

#include <json/value.h>

#include <exception>
#include <optional>

#include "app/ui/login/http_address.h"
#include "app/ui/login/panel_controls.h"
#include "app/ui/login/sub_wnd_factory.h"
#include "framework/log/log_printf.h"
#include "framework/reflection/json_text.h"

namespace app {
namespace {

// Static registration ties the panel id to its creator before the factory is used.
const SubWndRegistration RegisterSubWndCreator_PictCheck(kSubWndPictCheck, CreateSubWnd<CPictCheck>);

// The page address of the host's parameter, when it has a string "new_pic_url".
std::optional<std::string> PageAddress(const std::string& param) {
  // An empty parameter leaves the page the browser already shows.
  if (param.empty()) return std::nullopt;
  try {
    Json::Value root;
    // Text that is not JSON, or JSON that is not an object, also leaves the page alone.
    if (!framework::parse_json_text(param.c_str(), root) || !root.isObject()) return std::nullopt;
    const Json::Value& object = root;
    const Json::Value& address = object["new_pic_url"];
    if (!address.isString()) return std::nullopt;
    // The empty string is returned as an address, which ShowPage then navigates to.
    return ThroughUtf16(address.asString());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void CPictCheck::Init(std::shared_ptr<ISubWndHost> host) {
  if (!host) return;
  host_ = host;
  kit::CPaintManagerUI* manager = host->GetPaintManager();
  if (manager == nullptr) return;
  container_ = FindPanelControl<kit::CContainerUI>(*manager, "PictCheckCtn");
  set_protect_ = FindPanelControl<kit::CButtonUI>(*manager, "PCCSetProtect");
  cancel_ = FindPanelControl<kit::CButtonUI>(*manager, "PCCCancel");
  ok_ = FindPanelControl<kit::CButtonUI>(*manager, "PCCOK");
  browser_ = FindPanelControl<kit::CWebBrowserUI>(*manager, "PCCBrowser");
  // Without a browser control, no handler is set and no page is loaded; ShowPage then returns at
  // once.
  if (browser_ == nullptr) return;
  browser_->SetDelayCreate(false);
  browser_->SetWebBrowserEventHandler(this);
  // The browser starts on a blank page until Show passes an address.
  browser_->Navigate2("about:blank");
}

void CPictCheck::Show(bool visible, const std::string& param) {
  // The page changes before the visibility does, so a hidden panel can be loaded ahead of being
  // shown.
  if (const std::optional<std::string> address = PageAddress(param)) ShowPage(*address);
  if (container_ != nullptr) container_->SetVisible(visible);
  // Focus goes to OK whether the panel is being shown or hidden.
  if (ok_ != nullptr) ok_->SetFocus();
}

void CPictCheck::ShowPage(const std::string& address) {
  if (browser_ == nullptr) return;
  // The empty address is harmless (the browser reports an error); anything
  // but http and https could run script or read local files.
  if (!address.empty() && !IsHttpAddress(address)) {
    framework::LogPrintf(framework::kLogW, "", "[PictCheck]Show, address refused, scheme:%s",
                         AddressSchemeForLog(address));
    return;
  }
  // The browser is made visible only after a page is accepted; a refused address leaves it as it
  // was.
  browser_->Navigate2(address);
  browser_->SetVisible(true);
}

void CPictCheck::Notify(kit::Notification& notification) {
  if (notification.type != "click" || notification.sender == nullptr) return;
  if (notification.sender == set_protect_) return;  // the protection button does nothing
  // OK and Cancel both end the check the same way; any other control's click is ignored.
  if (notification.sender != cancel_ && notification.sender != ok_) return;
  if (std::shared_ptr<ISubWndHost> host = host_.lock()) host->EndPictCheck();
}

// Only the event is logged, never its address.
void CPictCheck::BeforeNavigate2(kit::CWebBrowserUI*, const std::string&) {
  framework::LogPrintf(framework::kLogT, "", "[PictCheck]BeforeNavigate2");
}

void CPictCheck::NavigateError(kit::CWebBrowserUI*, const std::string&, int) {
  framework::LogPrintf(framework::kLogT, "", "[PictCheck]NavigateError");
}

void CPictCheck::NavigateComplete2(kit::CWebBrowserUI*, const std::string&) {
  framework::LogPrintf(framework::kLogT, "", "[PictCheck]NavigateComplete2");
}

void CPictCheck::DocumentComplete(kit::CWebBrowserUI*, const std::string&) {
  framework::LogPrintf(framework::kLogT, "", "[PictCheck]DocumentComplete");
}

void CPictCheck::OnJsCallback(const std::string& cmd, const std::string& data) {
  framework::LogPrintf(framework::kLogC, "", "[PictCheck]OnJsCallback, cmd:%s, data length:%zu", cmd, data.size());
}

}  // namespace app
