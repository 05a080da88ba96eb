/*
 * Drives the security scan panel: Init finds its container and tips label in the host's skin, Show
 * toggles the container, and the three status calls replace the label's text. Until Init has found
 * the controls, both pointers are null and every call changes nothing.
 */
#include "app/ui/login/security_check.h"

#include "app/ui/login/panel_controls.h"
#include "app/ui/login/sub_wnd_factory.h"

namespace app {
namespace {

const SubWndRegistration RegisterSubWndCreator_SecurityCheck(kSubWndSecurityCheck, CreateSubWnd<CSecurityCheck>);

constexpr char kScanningText[] = "安全扫描中...";
constexpr char kRiskFoundText[] = "发现本地存在风险！";
constexpr char kScanFinishedText[] = "安全扫描已结束";

}  // namespace

void CSecurityCheck::Init(std::shared_ptr<ISubWndHost> host) {
  // A null host leaves the panel without controls, and a skin lacking either name leaves that
  // pointer null.
  if (!host) return;
  host_ = host;
  kit::CPaintManagerUI* manager = host->GetPaintManager();
  if (manager == nullptr) return;
  container_ = FindPanelControl<kit::CContainerUI>(*manager, "SecurityCheckCtn");
  tips_ = FindPanelControl<kit::CLabelUI>(*manager, "SCCTips");
}

void CSecurityCheck::Show(bool visible, const std::string& param) {
  if (container_ != nullptr) container_->SetVisible(visible);
  if (param.empty()) SetTips(kScanningText);
}

void CSecurityCheck::ShowRiskFound() { SetTips(kRiskFoundText); }

void CSecurityCheck::ShowScanning() { SetTips(kScanningText); }

void CSecurityCheck::ShowScanFinished() { SetTips(kScanFinishedText); }

void CSecurityCheck::SetTips(const char* text) {
  if (tips_ != nullptr) tips_->SetText(text);
}

}  // namespace app
