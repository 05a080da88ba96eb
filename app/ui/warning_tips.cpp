/*
 * Implements the warning panel and registers its creator with the panel factory during static
 * initialization. Init finds the panel's controls through the host's paint manager and keeps the
 * host weakly. Show parses a WarningTipsInfo, resets to the default title, text and hidden
 * buttons, overlays what the JSON gives, and pushes the result to the controls before showing the
 * container. A click on cancel or OK broadcasts that button's parameter text and, when the
 * parameter asks for it, closes the host.
 */
#include "app/ui/warning_tips.h"

#include <json/json.h>

#include "app/ui/tips_messages.h"
#include "framework/bus/comm_center.h"
#include "framework/reflection/json_text.h"
#include "kit/controls/control.h"
#include "kit/paint_manager.h"

namespace app {
namespace {

const char* const kDefaultTitle = "提示";
const char* const kDefaultContent = "警告";

// A JSON integer within 32 bits; reals, booleans and texts are not one.
bool ReadInt(const Json::Value& object, const char* key, int& value) {
  // A missing key reads as a null value and fails the type test. The type test is needed because
  // isInt alone accepts 1.0; isInt then rejects integers beyond 32 bits, such as 3000000000.
  const Json::Value& member = object[key];
  const bool integral = member.type() == Json::intValue || member.type() == Json::uintValue;
  if (!integral || !member.isInt()) return false;
  value = member.asInt();
  return true;
}

// Runs while this file's statics are initialized. The factory is a function-local static built on
// first use, so it exists whatever order files initialize in.
const bool kRegistered = [] {
  SubTipsWndFactory::Get().Register(CWarningTips::kId, &CWarningTips::Create);
  return true;
}();

}  // namespace

TipsButtonSetting ReadTipsButtonSetting(const std::string& param_text) {
  TipsButtonSetting setting;
  Json::Value root;
  // Empty, unparsable or non-object text gives the defaults: hidden, closing, and an empty param,
  // so the button does nothing.
  if (param_text.empty() || !framework::parse_json_text(param_text.c_str(), root) || !root.isObject()) return setting;
  // The text is kept as written and broadcast on a click, even when it sets neither key.
  setting.param = param_text;
  int value = 0;
  // Any integer above 0 counts, so 2 shows the button while 0 or -1 hides it.
  if (ReadInt(root, "visible", value)) setting.visible = value > 0;
  if (ReadInt(root, "close_wnd", value)) setting.close_wnd = value > 0;
  return setting;
}

std::shared_ptr<ISubTipsWnd> CWarningTips::Create() { return std::make_shared<CWarningTips>(); }

void CWarningTips::Init(const std::shared_ptr<ITipsWnd>& host) {
  host_ = host;
  // Without a host or paint manager the control pointers stay null, and every later use of them is
  // skipped.
  kit::CPaintManagerUI* manager = host ? host->GetPaintManager() : nullptr;
  if (manager == nullptr) return;
  container_ = manager->FindControl("WarningTipsCtn");
  title_label_ = manager->FindControl("WTCTitle");
  content_label_ = manager->FindControl("WTCContent");
  cancel_button_ = manager->FindControl("WTCCancel");
  ok_button_ = manager->FindControl("WTCOK");
}

void CWarningTips::Show(bool visible, const std::string& json) {
  if (visible) {
    WarningTipsInfo info;
    // The parse result is not checked: fields that stay empty fall back to the defaults ResetInfo
    // sets.
    info.parse(json.c_str());
    // Resetting first ensures nothing from an earlier showing survives into this one.
    ResetInfo();
    SetInfo(info);
    ApplyInfo();
  }
  // The container follows visible either way, and is hidden without touching the stored texts.
  if (container_ != nullptr) container_->SetVisible(visible);
}

void CWarningTips::ResetInfo() {
  title_ = kDefaultTitle;
  content_ = kDefaultContent;
  cancel_ = TipsButtonSetting{};
  confirm_ = TipsButtonSetting{};
}

void CWarningTips::SetInfo(const WarningTipsInfo& info) {
  if (!info.title.empty()) title_ = info.title;
  if (!info.content.empty()) content_ = info.content;
  cancel_ = ReadTipsButtonSetting(info.cancel_param);
  confirm_ = ReadTipsButtonSetting(info.confirm_param);
}

void CWarningTips::ApplyInfo() {
  if (cancel_button_ != nullptr) cancel_button_->SetVisible(cancel_.visible);
  if (ok_button_ != nullptr) ok_button_->SetVisible(confirm_.visible);
  if (title_label_ != nullptr) title_label_->SetText(title_);
  if (content_label_ != nullptr) content_label_->SetText(content_);
}

void CWarningTips::Notify(kit::Notification& notification) {
  // Only clicks with a sender are considered; other senders fall through untouched.
  if (notification.type != "click" || notification.sender == nullptr) return;
  if (notification.sender == cancel_button_) {
    RunButton(cancel_);
  } else if (notification.sender == ok_button_) {
    RunButton(confirm_);
  }
}

void CWarningTips::RunButton(const TipsButtonSetting& button) {
  // A button whose parameter is empty neither broadcasts nor closes the window.
  if (button.param.empty()) return;
  // Copies: a subscriber may show the panel again, which resets the buttons.
  const std::string param = button.param;
  const bool close_wnd = button.close_wnd;
  auto message = std::make_shared<i_broadcast_tips_wnd_msg>();
  message->msg = param;
  framework::broadcast(message);
  if (!close_wnd) return;
  // The host may already be gone, and then the close is skipped.
  if (const std::shared_ptr<ITipsWnd> host = host_.lock()) host->CloseTips();
}

}  // namespace app
