#include "app/ui/login/login_fail.h"

#include <json/value.h>

#include <exception>

#include "app/ui/login/panel_controls.h"
#include "app/ui/login/sub_wnd_factory.h"
#include "framework/reflection/json_text.h"

namespace app {
namespace {

const SubWndRegistration RegisterSubWndCreator_LoginFail(kSubWndLoginFail, CreateSubWnd<CLoginFail>);

constexpr char kDefaultFailText[] = "登录失败，请重试。";
constexpr char kErrorCodePrefix[] = "登录失败，错误码:";
constexpr char kErrorCodeEnd[] = "。\n";

// The code only when the JSON holds it as a whole number of 32 bits: a
// numeric string, a fraction or a wider number does not name a failure.
bool ReadErrorCode(const Json::Value& member, int& code) {
  const bool integral = member.type() == Json::intValue || member.type() == Json::uintValue;
  if (!integral || !member.isInt()) return false;
  code = member.asInt();
  return true;
}

std::string FailureText(const std::string& param) {
  if (param.empty()) return kDefaultFailText;
  try {
    Json::Value root;
    if (!framework::parse_json_text(param.c_str(), root) || !root.isObject()) return kDefaultFailText;
    const Json::Value& object = root;
    int code = 0;
    const Json::Value& message = object["err_msg"];
    if (!ReadErrorCode(object["err_code"], code) || !message.isString()) return kDefaultFailText;
    return kErrorCodePrefix + std::to_string(code) + kErrorCodeEnd + message.asString();
  } catch (const std::exception&) {
    return kDefaultFailText;
  }
}

}  // namespace

void CLoginFail::Init(std::shared_ptr<ISubWndHost> host) {
  if (!host) return;
  host_ = host;
  kit::CPaintManagerUI* manager = host->GetPaintManager();
  if (manager == nullptr) return;
  container_ = FindPanelControl<kit::CContainerUI>(*manager, "LoginFailCtn");
  tips_ = FindPanelControl<kit::CLabelUI>(*manager, "LFCTips");
  retry_ = FindPanelControl<kit::CButtonUI>(*manager, "LFCRetry");
}

void CLoginFail::Show(bool visible, const std::string& param) {
  // The text is set also while hiding, so the panel is ready when shown.
  if (tips_ != nullptr) tips_->SetText(ThroughUtf16(FailureText(param)));
  if (container_ != nullptr) container_->SetVisible(visible);
}

void CLoginFail::Notify(kit::Notification& notification) {
  if (notification.type != "click" || retry_ == nullptr || notification.sender != retry_) return;
  if (std::shared_ptr<ISubWndHost> host = host_.lock()) host->RetryLogin();
}

}  // namespace app
