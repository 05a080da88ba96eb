// The factory and the three status panels: failed log-in, logging in and
// security scan.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "app/ui/login/login_fail.h"
#include "app/ui/login/login_test_host.h"
#include "app/ui/login/logining.h"
#include "app/ui/login/pict_check.h"
#include "app/ui/login/quick_login.h"
#include "app/ui/login/security_check.h"
#include "app/ui/login/sub_wnd_factory.h"
#include "kit/controls/label.h"

namespace {

using login_test::Click;
using login_test::LoginTestHost;
using login_test::PanelOnHost;

// The text the failure panel shows whenever the parameter does not hold both an integer err_code
// within int range and a string err_msg; most of the cases below expect it.
constexpr char kDefaultFailText[] = "登录失败，请重试。";
// The security panel shows this after Show with an empty parameter, hidden or shown, and after
// ShowScanning.
constexpr char kScanningText[] = "安全扫描中...";

// Ids 2 to 6 must each map to exactly one creator whose product has the listed type, and a second
// registration for id 5 is refused while the first creator stays.
TEST(SubWndFactoryTest, HoldsTheFivePanelsByIdAndKeepsTheFirstCreator) {
  struct Entry {
    int id;
    const std::type_info& type;
  };
  // The factory holds exactly these five ids, so an extra or a missing panel fails the size check.
  const Entry entries[] = {{2, typeid(app::CQuickLogin)},
                           {3, typeid(app::CSecurityCheck)},
                           {4, typeid(app::CLogining)},
                           {5, typeid(app::CLoginFail)},
                           {6, typeid(app::CPictCheck)}};
  ASSERT_EQ(app::SubWndFactory().size(), 5u);
  for (const Entry& entry : entries) {
    ASSERT_EQ(app::SubWndFactory().count(entry.id), 1u) << entry.id;
    std::shared_ptr<app::ISubWnd> panel = app::SubWndFactory().at(entry.id)();
    ASSERT_NE(panel, nullptr) << entry.id;
    // Binding to a reference makes typeid report the panel's dynamic type; typeid of the
    // shared_ptr itself would only name the pointer type.
    const app::ISubWnd& object = *panel;
    // The panel's own type, and its shared-from-this part bound to the creator's pointer.
    EXPECT_EQ(typeid(object), entry.type) << entry.id;
  }
  // Registering over a taken id returns false, so the CLogining creator must not replace the
  // CLoginFail one.
  EXPECT_FALSE(app::RegisterSubWndCreator(5, app::CreateSubWnd<app::CLogining>));
  std::shared_ptr<app::ISubWnd> still_login_fail = app::SubWndFactory().at(5)();
  const app::ISubWnd& object = *still_login_fail;
  EXPECT_EQ(typeid(object), typeid(app::CLoginFail));
  // With no shared_ptr owning the object, shared_from_this would throw std::bad_weak_ptr; getting
  // the same pointer back shows the creator made the panel through a shared_ptr.
  auto created = std::dynamic_pointer_cast<app::CLoginFail>(still_login_fail);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->shared_from_this(), created);
}

// Show parses the parameter as JSON: err_code 1001 with err_msg abc gives the code after the colon
// and abc on a new line, and any other shape falls back to the default text.
TEST(LoginFailTest, FailureTextFromTheHostsParameter) {
  struct Case {
    const char* param;
    std::string text;
  };
  // 2147483648 is one past the int maximum and falls back, while -2147483648 is shown as is; a
  // quoted number and 1.5 do not count as integers.
  const Case cases[] = {
      {"", kDefaultFailText},
      {R"({"err_code":1001,"err_msg":"abc"})", "登录失败，错误码:1001。\nabc"},
      {R"({"err_code":-3,"err_msg":"abc"})", "登录失败，错误码:-3。\nabc"},
      {R"({"err_code":-2147483648,"err_msg":""})", "登录失败，错误码:-2147483648。\n"},
      {R"({"err_code":"1001","err_msg":"abc"})", kDefaultFailText},
      {R"({"err_code":1.5,"err_msg":"abc"})", kDefaultFailText},
      {R"({"err_code":2147483648,"err_msg":"abc"})", kDefaultFailText},
      {R"({"err_code":1001,"err_msg":7})", kDefaultFailText},
      {R"({"err_code":1001})", kDefaultFailText},
      {R"({"err_msg":"abc"})", kDefaultFailText},
      {R"([1001,"abc"])", kDefaultFailText},
      {"not json", kDefaultFailText},
      // The text ends where the conversion to the control's text ends it.
      {"{\"err_code\":1,\"err_msg\":\"a\\u0000b\"}", "登录失败，错误码:1。\na"},
  };
  // A fresh host and panel per case, so no text from one case can carry into the next.
  for (const Case& c : cases) {
    PanelOnHost<app::CLoginFail> fixture;
    fixture.panel->Show(true, c.param);
    EXPECT_EQ(fixture.host->Control("LFCTips")->GetText(), c.text) << c.param;
    EXPECT_TRUE(fixture.host->Control("LoginFailCtn")->IsVisible()) << c.param;
  }
}

// Show(false, ...) still parses the parameter and writes LFCTips before hiding the container, so
// the text is ready when the panel is shown later.
TEST(LoginFailTest, HidingStillSetsTheText) {
  PanelOnHost<app::CLoginFail> fixture;
  fixture.panel->Show(false, R"({"err_code":7,"err_msg":"x"})");
  EXPECT_EQ(fixture.host->Control("LFCTips")->GetText(), "登录失败，错误码:7。\nx");
  EXPECT_FALSE(fixture.host->Control("LoginFailCtn")->IsVisible());
}

// Notify checks both the event type and the sender: a click from another control and a non-click
// from LFCRetry are ignored, and one click from LFCRetry calls RetryLogin once.
TEST(LoginFailTest, RetryReachesTheHostOnlyWhileItLives) {
  PanelOnHost<app::CLoginFail> fixture;
  kit::CControlUI* retry = fixture.host->Control("LFCRetry");
  kit::Notification other_sender = Click(fixture.host->Control("QLCConfirm"));
  kit::Notification not_a_click{"selectchanged", retry, 0, 0};
  fixture.panel->Notify(other_sender);
  fixture.panel->Notify(not_a_click);
  EXPECT_EQ(fixture.host->retries, 0);
  kit::Notification click = Click(retry);
  fixture.panel->Notify(click);
  EXPECT_EQ(fixture.host->retries, 1);
}

// The panel must not keep its host alive: once the last shared_ptr to the DetachedHost is reset, a
// click on the still-existing LFCRetry must not reach RetryLogin.
TEST(LoginFailTest, ARetryClickAfterTheHostIsGoneDoesNothing) {
  LoginTestHost window;
  auto host = std::make_shared<login_test::DetachedHost>(window);
  auto panel = std::make_shared<app::CLoginFail>();
  panel->Init(host);
  host.reset();
  kit::Notification click = Click(window.Control("LFCRetry"));
  panel->Notify(click);
  EXPECT_EQ(window.retries, 0);
}

// Show with an empty parameter sets the scanning text, hidden or shown; a non-empty parameter,
// JSON or not, leaves the seeded text, and the status methods then overwrite it.
TEST(SecurityCheckTest, ShowAndTheThreeStatusTexts) {
  struct Case {
    const char* name;
    bool visible;
    const char* param;
    // Called after Show when not null; null leaves the text to Show alone.
    void (app::CSecurityCheck::*status)();
    std::string text;
  };
  const Case cases[] = {
      {"hidden, empty parameter", false, "", nullptr, kScanningText},
      {"shown, empty parameter", true, "", nullptr, kScanningText},
      {"shown, parameter {}", true, "{}", nullptr, "before"},
      {"shown, not JSON", true, "x", nullptr, "before"},
      {"risk found", true, "{}", &app::CSecurityCheck::ShowRiskFound, "发现本地存在风险！"},
      {"scanning", true, "{}", &app::CSecurityCheck::ShowScanning, kScanningText},
      {"scan finished", true, "{}", &app::CSecurityCheck::ShowScanFinished, "安全扫描已结束"},
  };
  for (const Case& c : cases) {
    PanelOnHost<app::CSecurityCheck> fixture;
    // A known text shows which cases leave SCCTips untouched.
    fixture.host->Control("SCCTips")->SetText("before");
    fixture.panel->Show(c.visible, c.param);
    if (c.status != nullptr) (fixture.panel.get()->*c.status)();
    EXPECT_EQ(fixture.host->Control("SCCTips")->GetText(), c.text) << c.name;
    EXPECT_EQ(fixture.host->Control("SecurityCheckCtn")->IsVisible(), c.visible) << c.name;
  }
}

// The parameter makes no difference here: JSON or not, only the visibility flag decides.
TEST(LoginingTest, ShowsAndHidesItsContainerWhateverTheParameter) {
  PanelOnHost<app::CLogining> fixture;
  fixture.panel->Show(false, R"({"anything":1})");
  EXPECT_FALSE(fixture.host->Control("LoginingCtn")->IsVisible());
  fixture.panel->Show(true, "not json");
  EXPECT_TRUE(fixture.host->Control("LoginingCtn")->IsVisible());
}

// A null host, a host without a paint manager and a skin without the
// panels' controls leave every step that needs them undone, quietly.
TEST(LoginPanelsTest, MissingHostManagerOrControlsAreSkipped) {
  // false gives a host whose GetPaintManager returns null.
  auto no_manager = std::make_shared<LoginTestHost>(false);
  auto bare_skin = std::make_shared<LoginTestHost>();
  // A skin without any of the panels' named controls, so every lookup by name finds nothing.
  ASSERT_TRUE(bare_skin->manager().LoadSkinFromText(R"(<Window size="10,10"><VerticalLayout/></Window>)"));
  // The first host is an empty shared_ptr, that is no host at all.
  for (const std::shared_ptr<app::ISubWndHost>& host :
       {std::shared_ptr<app::ISubWndHost>(), std::shared_ptr<app::ISubWndHost>(no_manager),
        std::shared_ptr<app::ISubWndHost>(bare_skin)}) {
    for (const auto& entry : app::SubWndFactory()) {
      std::shared_ptr<app::ISubWnd> panel = entry.second();
      panel->Init(host);
      // A well-formed parameter with failure, list and picture members, so Show does not stop at
      // an empty or malformed parameter before reaching the controls.
      panel->Show(true, R"({"err_code":1,"err_msg":"m","count":1,"list":[{"uin":5}],"new_pic_url":"http://a.test/"})");
      panel->Show(false, "");
      // ShowRiskFound is on the ISubWnd interface, so it is called on every panel, not only the
      // security check.
      panel->ShowRiskFound();
      // A click with a null sender must be ignored.
      kit::Notification click = Click(nullptr);
      panel->Notify(click);
    }
  }
  // Only no_manager's counters are checked: without a paint manager no panel may log in, retry or
  // end the picture check.
  EXPECT_EQ(no_manager->retries + no_manager->end_pict_checks, 0);
  EXPECT_TRUE(no_manager->logins.empty());
}

}  // namespace
