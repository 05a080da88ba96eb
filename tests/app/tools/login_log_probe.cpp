// Drives the log-in panels' logging paths with texts that must not reach the
// log (a ticket, an address with a query), in a process of its own so that
// the LogConfig.ini beside it decides what is logged.
//   login_log_probe <secret>
#include <memory>
#include <string>

#include "app/ui/login/pict_check.h"
#include "app/ui/login/quick_login.h"
#include "kit/paint_manager.h"

namespace {

class BrowserHost final : public app::ISubWndHost {
 public:
  BrowserHost() { manager_.LoadSkinFromText(R"(<Window size="10,10"><WebBrowser name="PCCBrowser"/></Window>)"); }
  kit::CPaintManagerUI* GetPaintManager() override { return &manager_; }
  void ReservedHostOperation1() override {}
  void ReservedHostOperation2() override {}
  void LoginWithUin(const std::string&) override {}
  void EndPictCheck() override {}
  void RetryLogin() override {}

 private:
  kit::CPaintManagerUI manager_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string secret = argv[1];
  auto host = std::make_shared<BrowserHost>();
  auto pict_check = std::make_shared<app::CPictCheck>();
  pict_check->Init(host);
  pict_check->OnJsCallback("verify", secret);
  pict_check->Show(true, R"({"new_pic_url":"javascript:check('?ticket=)" + secret + R"x(')"})x");
  pict_check->Show(true, R"({"new_pic_url":"http://127.0.0.1:9/check?ticket=)" + secret + R"("})");
  auto quick_login = std::make_shared<app::CQuickLogin>();
  app::AccDetailInfo account;
  account.uin = 1;
  account.head = "file:///tmp/head.png?ticket=" + secret;
  quick_login->GetHeadImage(account);
  return 0;
}
