// The manager's initialisation installs the crash handler, which a process
// does once: every case runs in a child process of its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "app/support/test_stages.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "kit/window/x11_display.h"
#include "platform/registry.h"

using namespace framework;
using namespace app;

namespace {

// A manager whose hidden window cannot be made: its window class is taken
// first by a procedure that refuses every window.
class ManagerWithoutHiddenWindow : public WrenlyManager {
 public:
  using WrenlyManager::WrenlyManager;
  void TakeWindowClass() { platform::RegisterWindowClass(m_class_name, &RefuseWindow); }

 private:
  static platform::LResult RefuseWindow(platform::WindowHandle, platform::MessageId message, platform::WParam,
                                        platform::LParam) {
    return message == platform::kCreateMessage ? -1 : 0;
  }
};

bool QuitRequested() {
  bool quit = false;
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
    if (message.message == platform::kQuitMessage) quit = true;
  }
  return quit;
}

std::string Joined(const CallLog& log) {
  std::string text;
  for (const std::string& entry : log) text += entry + " ";
  return text;
}

class ManagerInitTest : public testing::Test {
 protected:
  // The child runs the test afresh: it makes its own folders and registry.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // Runs `body` in a child with a manager on its own plain configuration
  // `config_xml`; the child writes what `body` returns to its standard error
  // and exits with 0.
  void InChild(const std::string& config_xml, const std::function<std::string(WrenlyManager&)>& body,
               const std::string& expected_output) {
    EXPECT_EXIT(
        {
          kit::SetHeadless(true);  // message boxes must not wait for anybody
          std::string output;
          {
            auto manager = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
            temp_.WriteFile("Quilldrop.xml", config_xml);
            manager->config_.SetFile(temp_.Path("Quilldrop.xml"), false);
            output = body(*manager);
          }
          EndChild(output);
        },
        testing::ExitedWithCode(0), expected_output);
  }

  // The child's end: its answer on standard error, then exit. Exiting skips
  // the fixture's destructors, so the child's own folders go first.
  void EndChild(const std::string& output) {
    std::fprintf(stderr, "\n%s\n", output.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(temp_.path(), ignored);
    std::filesystem::remove_all(std::filesystem::path(state_.path()).parent_path(), ignored);
    std::exit(0);
  }

  static std::string Config(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Quilldrop>" + body + "</Quilldrop>\n";
  }

  ScopedStateFolder state_;
  TempFolder temp_;
  CallLog log_;
  TestScript script_;
};

TEST_F(ManagerInitTest, WithoutItsHiddenWindowTheRunQuitsWithMinusOne) {
  EXPECT_EXIT(
      {
        std::string output;
        {
          auto manager = std::make_shared<ManagerWithoutHiddenWindow>(std::make_unique<TestFactory>(log_, script_));
          manager->TakeWindowClass();
          const bool initialised = manager->Init();
          output = "init:" + std::to_string(initialised) + " exit:" + std::to_string(manager->exit_code_) +
                   " quit:" + std::to_string(QuitRequested()) + " calls:" + Joined(log_);
        }
        EndChild(output);
      },
      testing::ExitedWithCode(0), "\ninit:0 exit:-1 quit:1 calls:window.close \n");
}

TEST_F(ManagerInitTest, AnExistingInstallationEndsTheRunWithZeroBeforeTheWindow) {
  temp_.WriteFile("Orrin", "launcher");
  const std::string install = temp_.Path("game");
  auto key = platform::RegistryKey::Create("SOFTWARE\\Quilldropper\\pulqgame");
  ASSERT_TRUE(key && key->SetText("InstallPath", install) && key->SetText("setup", "x"));
  InChild(
      Config("<CheckInstall><NeedCheckInstall>1</NeedCheckInstall></CheckInstall>"),
      [this](WrenlyManager& manager) {
        manager.Init();
        return "exit:" + std::to_string(manager.exit_code_) + " quit:" + std::to_string(QuitRequested()) +
               " calls:" + Joined(log_);
      },
      "Tips: It is detected that you have installed this application locally, the installation path:/[^\n]*/game\n"
      ".*\nexit:0 quit:1 calls:window.close \n");
}

TEST_F(ManagerInitTest, AFailedCheckAtStartGoesOnWithTheRegistrysFolder) {
  const std::string install = temp_.Path("game");  // no "Orrin" beside it
  auto key = platform::RegistryKey::Create("SOFTWARE\\Quilldropper\\pulqgame");
  ASSERT_TRUE(key && key->SetText("InstallPath", install) && key->SetText("setup", "x"));
  InChild(
      Config("<CheckInstall><NeedCheckInstall>1</NeedCheckInstall></CheckInstall>"),
      [this](WrenlyManager& manager) {
        manager.Init();
        return "path:" + manager.install_path_ + " state:" + std::to_string(manager.state_) +
               " quit:" + std::to_string(QuitRequested()) + " calls:" + Joined(log_);
      },
      "\npath:/[^\n]*/game state:2 quit:0 calls:window.create select_dir.run \n");
}

TEST_F(ManagerInitTest, TheLauncherConfigurationLiesInTheLaunchersFolderUnlessThePackageIsTheLauncher) {
  const struct {
    const char* config;
    const char* path;
  } cases[] = {
      {"", "cfg.ini"},
      {"<GameParam><LauncherCfgPath>x.ini</LauncherCfgPath></GameParam>", "x.ini"},
      {"<GameParam><IsLauncher>0</IsLauncher></GameParam>", "launcher/cfg.ini"},
      {"<GameParam><IsLauncher>0</IsLauncher><LauncherCfgPath>cfg.ini</LauncherCfgPath></GameParam>",
       "launcher/cfg.ini"},
      {"<GameParam><IsLauncher>0</IsLauncher><LauncherCfgPath>Launcher/cfg.ini</LauncherCfgPath></GameParam>",
       "Launcher/cfg.ini"},
      {"<GameParam><IsLauncher>0</IsLauncher><LauncherCfgPath>sub/launcher/x.ini</LauncherCfgPath></GameParam>",
       "sub/launcher/x.ini"},
      {"<GameParam><IsLauncher>1</IsLauncher><LauncherCfgPath>cfg.ini</LauncherCfgPath></GameParam>", "cfg.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    InChild(
        Config(c.config), [](WrenlyManager& manager) { manager.Init(); return "launcher_cfg:" + manager.launcher_cfg_path_ + "|"; },
        std::string("\nlauncher_cfg:") + c.path + "\\|");
  }
}

}  // namespace
