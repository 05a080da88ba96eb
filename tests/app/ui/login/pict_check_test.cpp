// The picture check panel: its browser, the addresses it shows, its buttons
// and what it logs.
#include "app/ui/login/pict_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/login/login_test_host.h"
#include "framework/log/log_tool_runner.h"
#include "kit/controls/web_browser.h"

namespace {

namespace fs = std::filesystem;
using login_test::Click;
using login_test::LoginTestHost;

// Each test gets a host loaded with the skin fixture and a picture check panel initialised on it;
// Init is where the browser control is set up.
class PictCheckTest : public ::testing::Test {
 protected:
  PictCheckTest() {
    host_ = std::make_shared<LoginTestHost>();
    panel_ = std::make_shared<app::CPictCheck>();
    panel_->Init(host_);
  }
  // The panel is the browser's event handler: the browser goes first.
  ~PictCheckTest() override {
    // Left to member destruction, panel_ (declared last) would go before host_ and its browser, so
    // the browser is removed here while the panel still lives.
    host_->DestroyControl("PCCBrowser");
    panel_.reset();
  }
  // Null if PCCBrowser is missing or is not a web browser control, since Control uses
  // dynamic_cast.
  kit::CWebBrowserUI* Browser() { return host_->Control<kit::CWebBrowserUI>("PCCBrowser"); }

  std::shared_ptr<LoginTestHost> host_;
  std::shared_ptr<app::CPictCheck> panel_;
};

// Init must create the browser at once rather than delayed, register the panel as its event
// handler and navigate exactly once, to about:blank.
TEST_F(PictCheckTest, InitCreatesTheBrowserAtOnceAndLoadsABlankPage) {
  EXPECT_FALSE(Browser()->IsDelayCreate());
  EXPECT_EQ(Browser()->GetWebBrowserEventHandler(), static_cast<kit::CWebBrowserEventHandler*>(panel_.get()));
  EXPECT_EQ(Browser()->GetNavigations(), (std::vector<std::string>{"about:blank"}));
}

// Only an http or https address, in any letter case and even while the panel is hidden, is
// navigated to and makes the browser visible; an empty new_pic_url is navigated to as an empty
// address; anything else leaves the browser on about:blank and hidden.
TEST_F(PictCheckTest, ShowNavigatesOnlyToHttpAddresses) {
  struct Case {
    const char* name;
    bool visible;
    std::string param;
    const char* navigated;  // null: the browser keeps its page and visibility
  };
  const Case cases[] = {
      {"empty address", true, R"({"new_pic_url":""})", ""},
      {"http while hidden", false, R"({"new_pic_url":"http://127.0.0.1:9/pic?t=1"})", "http://127.0.0.1:9/pic?t=1"},
      {"https", true, R"({"new_pic_url":"https://check.test/pic"})", "https://check.test/pic"},
      {"scheme in capitals", true, R"({"new_pic_url":"HTTPS://check.test/pic"})", "HTTPS://check.test/pic"},
      {"empty parameter", true, "", nullptr},
      {"not JSON", true, "new_pic_url", nullptr},
      {"no such member", true, R"({"url":"http://a.test/"})", nullptr},
      {"not a string", true, R"({"new_pic_url":5})", nullptr},
      {"file", true, R"({"new_pic_url":"file:///etc/passwd"})", nullptr},
      {"javascript", true, R"x({"new_pic_url":"javascript:alert(1)"})x", nullptr},
      {"data", false, R"({"new_pic_url":"data:text/html,<b>x</b>"})", nullptr},
      {"custom scheme", true, R"({"new_pic_url":"orbweld-launcher://run"})", nullptr},
      {"no scheme", true, R"({"new_pic_url":"check.test/pic"})", nullptr},
  };
  // A host and panel per case, so no navigation history carries over between cases.
  for (const Case& c : cases) {
    LoginTestHost host;
    auto panel = std::make_shared<app::CPictCheck>();
    // A no-op deleter lets the panel hold a shared_ptr to the stack host without deleting it.
    panel->Init(std::shared_ptr<app::ISubWndHost>(&host, [](app::ISubWndHost*) {}));
    auto* browser = host.Control<kit::CWebBrowserUI>("PCCBrowser");
    panel->Show(c.visible, c.param);
    std::vector<std::string> navigations{"about:blank"};
    if (c.navigated != nullptr) navigations.push_back(c.navigated);
    EXPECT_EQ(browser->GetNavigations(), navigations) << c.name;
    EXPECT_EQ(browser->IsVisible(), c.navigated != nullptr) << c.name;  // hidden in the host skin
    EXPECT_EQ(host.Control("PictCheckCtn")->IsVisible(), c.visible) << c.name;
    // In every case the focus ends on PCCOK.
    EXPECT_EQ(host.manager().GetFocus(), host.Control("PCCOK")) << c.name;
    // The panel is destroyed before the host at the end of each iteration, so the browser must
    // stop pointing to it first.
    browser->SetWebBrowserEventHandler(nullptr);
  }
}

// The count is cumulative: PCCSetProtect leaves it at 0, PCCOK raises it to 1, PCCCancel to 2, a
// browser click leaves it at 2, and a non-click from PCCOK is ignored.
TEST_F(PictCheckTest, OkAndCancelEndTheCheckOnceEachAndProtectDoesNothing) {
  struct Case {
    const char* control;
    int end_pict_checks;
  };
  for (const Case& c : {Case{"PCCSetProtect", 0}, Case{"PCCOK", 1}, Case{"PCCCancel", 2}, Case{"PCCBrowser", 2}}) {
    kit::Notification click = Click(host_->Control(c.control));
    panel_->Notify(click);
    EXPECT_EQ(host_->end_pict_checks, c.end_pict_checks) << c.control;
  }
  kit::Notification not_a_click{"selectchanged", host_->Control("PCCOK"), 0, 0};
  panel_->Notify(not_a_click);
  EXPECT_EQ(host_->end_pict_checks, 2);
}

// As with the failure panel, the picture check must not keep its host alive: once the DetachedHost
// is released, OK and Cancel reach nothing.
TEST(PictCheckHostTest, ClicksAfterTheHostIsGoneDoNothing) {
  LoginTestHost window;
  auto host = std::make_shared<login_test::DetachedHost>(window);
  auto panel = std::make_shared<app::CPictCheck>();
  panel->Init(host);
  host.reset();
  for (const char* control : {"PCCOK", "PCCCancel"}) {
    kit::Notification click = Click(window.Control(control));
    panel->Notify(click);
  }
  EXPECT_EQ(window.end_pict_checks, 0);
  // The browser goes before the panel leaves scope, as in the fixture's destructor.
  window.DestroyControl("PCCBrowser");
}

// The log keeps the script callback's command and data length, the refused
// scheme and the browser's events, but no ticket and no address.
TEST(LoginPanelsLogTest, NoTicketOrAddressReachesTheLog) {
  // The probe runs from a temporary folder with a LogConfig.ini written beside it, and its debug
  // output is searched as text.
  const log_test::TempFolder temp;
  const fs::path program = temp.path() / "login_log_probe";
  fs::copy_file(fs::path(ORBWELD_TEST_TOOLS_DIR) / "login_log_probe", program);
  log_test::WriteTextFile(temp.path() / "LogConfig.ini", "[Default]\nOutputDebugString=ETVDWC\n");
  // The ticket is handed to the probe; its 40 characters must show up only as the callback's data
  // length.
  const std::string ticket = "t0p5ecret-7f3a9c2e5b8d1f4a6c0e9b2d5f8a1c";
  ASSERT_EQ(ticket.size(), 40u);

  const log_test::ToolRun run = log_test::RunTool(program, {ticket});

  ASSERT_EQ(run.exit_code, 0) << run.debug_output;
  const std::string& log = run.debug_output;
  // The probe has to reach a script callback, a refused javascript address, the browser events and
  // a file address that is not fetched.
  EXPECT_NE(log.find("[PictCheck]OnJsCallback, cmd:verify, data length:40\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[PictCheck]Show, address refused, scheme:javascript\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[PictCheck]BeforeNavigate2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[PictCheck]NavigateError\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[PictCheck]DocumentComplete\n"), std::string::npos) << log;
  EXPECT_NE(log.find("not fetched, address scheme:file\n"), std::string::npos) << log;
  // Neither the ticket, a ticket= query member nor the loopback host may appear anywhere in the
  // output.
  EXPECT_EQ(log.find(ticket), std::string::npos) << log;
  EXPECT_EQ(log.find("ticket="), std::string::npos) << log;
  EXPECT_EQ(log.find("127.0.0.1"), std::string::npos) << log;
}

}  // namespace
