// The log-in panels' parameters: the JSON a host hands to each panel's Show,
// on a headless host that holds every control the panels look for.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/ui/login/login_fail.h"
#include "app/ui/login/logining.h"
#include "app/ui/login/pict_check.h"
#include "app/ui/login/quick_login.h"
#include "app/ui/login/security_check.h"
#include "app/ui/login/sub_wnd_factory.h"
#include "framework/http/http_worker.h"
#include "fuzz_files.h"
#include "kit/controls/web_browser.h"
#include "kit/paint_manager.h"
#include "kit/window/x11_display.h"
#include "platform/executable_path.h"

namespace {

constexpr char kHostSkin[] = R"(<Window size="400,300"><VerticalLayout>
  <VerticalLayout name="QuickLoginCtn"><List name="QLCList"/>
    <Button name="QLCSwitchNor"/><Button name="QLCConfirm"/></VerticalLayout>
  <VerticalLayout name="SecurityCheckCtn"><Label name="SCCTips"/></VerticalLayout>
  <VerticalLayout name="LoginingCtn"/>
  <VerticalLayout name="LoginFailCtn"><Text name="LFCTips"/><Button name="LFCRetry"/></VerticalLayout>
  <VerticalLayout name="PictCheckCtn"><WebBrowser name="PCCBrowser"/><Button name="PCCSetProtect"/>
    <Button name="PCCCancel"/><Button name="PCCOK"/></VerticalLayout>
</VerticalLayout></Window>)";

class FuzzHost final : public app::ISubWndHost {
 public:
  FuzzHost() {
    resources_.UseFolder(ORBWELD_SOURCE_DIR "/res");
    manager_.SetResources(&resources_);
    if (!manager_.LoadSkinFromText(kHostSkin)) __builtin_trap();
  }
  kit::CPaintManagerUI* GetPaintManager() override { return &manager_; }
  void ReservedHostOperation1() override {}
  void ReservedHostOperation2() override {}
  void LoginWithUin(const std::string&) override {}
  void EndPictCheck() override {}
  void RetryLogin() override {}
  // The picture check panel is the browser's handler only while it lives.
  void ForgetBrowserHandler() {
    static_cast<kit::CWebBrowserUI*>(manager_.FindControl("PCCBrowser"))->SetWebBrowserEventHandler(nullptr);
  }

 private:
  kit::Resources resources_;
  kit::CPaintManagerUI manager_;
};

template <class Panel>
void ShowPanel(const std::shared_ptr<FuzzHost>& host, const std::string& param) {
  std::shared_ptr<app::ISubWnd> panel = app::CreateSubWnd<Panel>();
  panel->Init(host);
  panel->Show(true, param);
  panel->Show(false, param);
  host->ForgetBrowserHandler();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kit::SetHeadless(true);
  // Head images would be fetched from wherever an input points: with the
  // runner stopped every download is refused. Their cache folders are made
  // in the fuzz folder.
  korlan_vexa::http_worker::Instance().Stop();
  platform::SetExecutablePathForTesting(FuzzFolder() + "/orbweld-downloader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string param(FuzzBytes(data, size));
  auto host = std::make_shared<FuzzHost>();
  ShowPanel<app::CQuickLogin>(host, param);
  ShowPanel<app::CSecurityCheck>(host, param);
  ShowPanel<app::CLogining>(host, param);
  ShowPanel<app::CLoginFail>(host, param);
  ShowPanel<app::CPictCheck>(host, param);
  return 0;
}
