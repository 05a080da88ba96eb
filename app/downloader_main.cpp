#include "app/downloader_main.h"

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/language_file.h"
#include "app/services/firewall_exception.h"
#include "app/single_instance.h"
#include "app/startup_requests.h"
#include "app/ui_language.h"
#include "app/wrenly_manager.h"
#include "framework/config/config_store.h"
#include "framework/log/logger.h"
#include "framework/path/path_helpers.h"
#include "framework/system/debug_settings.h"
#include "kit/graphics/font_preparation.h"
#include "kit/paint_manager.h"
#include "kit/window/display.h"
#include "platform/termination_signals.h"

namespace app {

namespace {

const framework::Logger g_main_log("MainLog");

constexpr const char* kDefaultLanguage = "en_US";
constexpr const char* kDefaultSupportLanguages = "de_DE,en_US,es_ES,fr_FR,id_ID,ja_JP,ko_KR,pt_PT,th_TH,zh_CN,zh_TW";

// The arguments as the program takes them (a folder in UTF-8 stays as it is
// under any locale); the command line is the arguments after the program's
// own name, separated by blanks.
void LogCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(ArgumentText(argv[i] != nullptr ? argv[i] : ""));
  std::string command_line;
  for (size_t i = 0; i < arguments.size(); ++i) command_line += (i > 0 ? " " : "") + arguments[i];
  g_main_log.LogT("[Main]Begin, cmd:%s", command_line);
  g_main_log.LogT("[Main]Splite params:");
  for (const std::string& argument : arguments) g_main_log.LogT("[Main]      %s", argument);
}

void AddFirewallExceptionForProgram() {
  const std::string path = framework::GetModulePath();
  if (path.empty()) {
    return;
  }
  // (Component services would be started here and released after the rule;
  // this platform has none to start.)
  // Paths here are case-sensitive and '\' is an ordinary file-name character,
  // so both ways get the path exactly as it is.
  if (GetOsFamily() == 2) {
    AddFirewallException(path);
  } else {
    AddFirewallAuthorizedApp(path);
  }
}

}  // namespace

std::string GetDebugResFolder() {
  if (!framework::IsDebugMode()) {
    return std::string();
  }
  std::string module_folder;
  if (!framework::GetModuleDir(module_folder)) {
    return std::string();
  }
  const std::string folder = framework::JoinPath(module_folder, "res/");
  return framework::FileExists(folder) ? folder : std::string();
}

RunEnd RunDownloader(int argc, char** argv, std::unique_ptr<ManagerFactory> factory) {
  LogCommandLine(argc, argv);

  SingleInstance instance;
  if (instance.AnotherInstanceRuns()) {
    BringRunningInstanceForward(kMainWindowCaption);
    return {};
  }

  // A silent run shows no window and never waits for the user.
  if (IsSilentInstall()) kit::SetHeadless(true);
  // The display answers and the fonts get ready on threads of their own
  // while the program sets itself up; a silent run draws no text.
  kit::StartOpeningDisplay();
  if (!IsSilentInstall()) kit::PrepareFonts();
  // Requests made from here on wait for the window's first frame.
  StartupRequestGate startup_requests;
  startup_requests.Begin(!IsSilentInstall());

  AddFirewallExceptionForProgram();
  // (The image library would start here; this platform's kit needs no start.)

  const std::string debug_res_folder = GetDebugResFolder();
  SetUpSkinLocation(debug_res_folder);
  // (Component services for the rest of the run: nothing to start here.)

  framework::CConfig startup_config("Quilldrop.xml");
  const std::string configured_language = startup_config.GetString("Quilldrop\\UISetting\\Language", kDefaultLanguage);
  SetSupportLanguage(startup_config.GetString("Quilldrop\\UISetting\\SupportLanguage", kDefaultSupportLanguages));
  LoadLanguageFile(framework::IsDebugMode() ? std::string() : debug_res_folder, configured_language);

  auto manager = std::make_shared<WrenlyManager>(std::move(factory));
  manager->Init();
  // Without a display no frame will come: what was held goes now.
  if (kit::IsHeadless()) startup_requests.Release();

  manager->logger_.LogT("[WrenlyManager::Run()][start message loop]");
  kit::CPaintManagerUI::MessageLoop();
  manager->logger_.LogT("[WrenlyManager::Run()][stop message loop]");

  manager->UnInit();
  startup_requests.End();
  instance.Release();
  const RunEnd end{manager->exit_code_, manager->EndingSignal()};
  manager.reset();
  if (end.signal_number != 0) {
    g_main_log.LogT("[Main]End, exit code:%d, ended by %s (%d)", end.exit_code,
                    platform::TerminationSignalName(end.signal_number), end.signal_number);
  } else {
    g_main_log.LogT("[Main]End, exit code:%d", end.exit_code);
  }
  return end;
}

}  // namespace app
