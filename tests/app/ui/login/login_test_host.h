#pragma once

// The only host of the log-in panels: a headless paint manager holding the
// host skin fixture, with the program's own res/ folder as its skin
// location (the list items and the default head image come from there). It
// records what the panels ask of it.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/login/sub_wnd.h"
#include "kit/controls/container.h"
#include "kit/controls/control.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"
#include "kit/resources/resources.h"

namespace login_test {

inline std::string ReadSourceFile(const std::string& relative) {
  std::ifstream file(std::string(ORBWELD_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class LoginTestHost : public app::ISubWndHost {
 public:
  explicit LoginTestHost(bool with_paint_manager = true) : with_paint_manager_(with_paint_manager) {
    resources_.UseFolder(std::string(ORBWELD_SOURCE_DIR) + "/res");
    manager_.SetResources(&resources_);
    const bool loaded = manager_.LoadSkinFromText(ReadSourceFile("tests/app/ui/login/login_host_skin.xml"));
    EXPECT_TRUE(loaded) << "the host skin fixture";
  }
  virtual ~LoginTestHost() = default;

  kit::CPaintManagerUI* GetPaintManager() override { return with_paint_manager_ ? &manager_ : nullptr; }
  void ReservedHostOperation1() override {}
  void ReservedHostOperation2() override {}
  void LoginWithUin(const std::string& uin) override { logins.push_back(uin); }
  void EndPictCheck() override { ++end_pict_checks; }
  void RetryLogin() override { ++retries; }

  kit::CPaintManagerUI& manager() { return manager_; }
  template <class T = kit::CControlUI>
  T* Control(const std::string& name) {
    return dynamic_cast<T*>(manager_.FindControl(name));
  }

  // The browser control goes before its panel is released: the panel is its
  // event handler.
  void DestroyControl(const std::string& name) {
    kit::CControlUI* control = manager_.FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    auto* parent = dynamic_cast<kit::CContainerUI*>(control->GetParent());
    ASSERT_NE(parent, nullptr) << name;
    parent->Remove(control);
    manager_.Render();  // removed controls are released at the next paint
  }

  std::vector<std::string> logins;
  int end_pict_checks = 0;
  int retries = 0;

 private:
  bool with_paint_manager_;
  kit::Resources resources_;
  kit::CPaintManagerUI manager_;
};

// A host object apart from the window whose controls it reports, so a test
// can let the host go while the controls (and a click on them) remain.
class DetachedHost final : public app::ISubWndHost {
 public:
  explicit DetachedHost(LoginTestHost& window) : window_(window) {}
  kit::CPaintManagerUI* GetPaintManager() override { return window_.GetPaintManager(); }
  void ReservedHostOperation1() override {}
  void ReservedHostOperation2() override {}
  void LoginWithUin(const std::string& uin) override { window_.LoginWithUin(uin); }
  void EndPictCheck() override { window_.EndPictCheck(); }
  void RetryLogin() override { window_.RetryLogin(); }

 private:
  LoginTestHost& window_;
};

// A "click" notification from the host's control of that name.
inline kit::Notification Click(kit::CControlUI* sender) { return kit::Notification{"click", sender, 0, 0}; }

// The host made for a panel of type T, with the panel initialised on it.
template <class T>
struct PanelOnHost {
  PanelOnHost() {
    host = std::make_shared<LoginTestHost>();
    panel = std::make_shared<T>();
    panel->Init(host);
  }
  std::shared_ptr<LoginTestHost> host;
  std::shared_ptr<T> panel;
};

}  // namespace login_test
