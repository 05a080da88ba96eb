/*
 * Registers the in-progress panel with the panel factory and, once initialised from its host, only
 * toggles its container's visibility.
 */
#include "app/ui/login/logining.h"

#include "app/ui/login/panel_controls.h"
#include "app/ui/login/sub_wnd_factory.h"

namespace app {
namespace {

const SubWndRegistration RegisterSubWndCreator_Logining(kSubWndLogining, CreateSubWnd<CLogining>);

}  // namespace

void CLogining::Init(std::shared_ptr<ISubWndHost> host) {
  // Without a host no control is found, so Show does nothing.
  if (!host) return;
  host_ = host;
  kit::CPaintManagerUI* manager = host->GetPaintManager();
  if (manager == nullptr) return;
  container_ = FindPanelControl<kit::CContainerUI>(*manager, "LoginingCtn");
}

void CLogining::Show(bool visible, const std::string&) {
  if (container_ != nullptr) container_->SetVisible(visible);
}

}  // namespace app
