/*
 * Runs the program's top level. The constructor opens the local configuration files, requires the
 * global-object privilege and registers the bus services and subscriptions. Init sets up crash
 * reporting, the message window, signal-driven exit, configuration, reporting and the promote id,
 * and optionally detects an existing install. It then builds the main window and starts the
 * directory-selection stage. The manager also serves game information, shows log-in and log-out
 * questions through the tips overlay, and passes speed limits and repository updates to the
 * current stage when that stage is of the matching kind.
 */
#include "app/wrenly_manager.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include <json/value.h>

#include "app/command_line.h"
#include "app/program_message_box.h"
#include "app/run_at_startup.h"
#include "app/services/cfg_mgr.h"
#include "app/services/promote_id.h"
#include "app/services/repo_messages.h"
#include "app/stage_base.h"
#include "app/stage_messages.h"
#include "app/stages/stage_download_file.h"
#include "app/stages/stage_select_dir.h"
#include "app/ui/login/login_messages.h"
#include "app/ui/main_window.h"
#include "app/ui/tips_messages.h"
#include "app/ui/tips_wnd.h"
#include "framework/bus/typed_adaptors.h"
#include "framework/path/path_helpers.h"
#include "framework/reflection/json_text.h"
#include "framework/system/debug_settings.h"
#include "framework/system/privilege.h"
#include "framework/text/format.h"
#include "framework/text/text_units.h"
#include "platform/ascii_case.h"
#include "platform/registry.h"

namespace app {

namespace {

// The buffer holds the terminator too, so texts up to 259 units fit.
constexpr size_t kRegistryTextUnits = 260;  // the value buffer, terminator included

// A registry value read into the fixed value buffer: text that fits it, or an
// integer (which only ever fits).
std::optional<std::string> ReadFittingValue(const platform::RegistryKey& key, const std::string& name) {
  const auto value = key.Read(name);
  if (!value) return std::nullopt;
  // An integer value is turned into its decimal text.
  if (value->type == platform::RegistryValueType::kInteger) return std::to_string(value->integer);
  // A text of 260 units or more would not fit with its terminator, and is treated as absent.
  if (framework::CountUtf16Units(value->text) >= kRegistryTextUnits) return std::nullopt;
  return value->text;
}

// The check file lies relative to the install folder ("../Orrin" by default):
// ".." is taken from the text of the absolute path, so the check looks beside
// the install folder even when that folder itself is gone or is a link.
bool CheckFileExists(const std::string& check_path) {
  std::string absolute;
  // An empty path, or one that cannot be made absolute, counts as not existing.
  if (check_path.empty() || !framework::GetAbsolutePath(check_path.c_str(), absolute)) return false;
  // Normalizing works on the text alone, so "/opt/game/../Orrin" becomes "/opt/Orrin" whether or
  // not "/opt/game" exists.
  return framework::PathExists(std::filesystem::path(absolute).lexically_normal().string().c_str());
}

// A compact JSON object text of integer members (and optional text members).
std::string ButtonParam(bool with_logout_click) {
  // ReadTipsButtonSetting reads these members as a visible button that closes the overlay.
  // click_msg is what OnTipsWndMsg looks for when the button is clicked.
  Json::Value param(Json::objectValue);
  param["visible"] = 1;
  param["close_wnd"] = 1;
  if (with_logout_click) param["click_msg"] = "confirm_logout_msg";
  return framework::write_compact_json(param);
}

}  // namespace

// main_window_ is built from factory_, which the language initializes first only when it is
// declared before main_window_. A null factory falls back to the default ManagerFactory.
WrenlyManager::WrenlyManager(std::unique_ptr<ManagerFactory> factory)
    : tips_wnd_(std::make_shared<CTipsWnd>(this)),
      factory_(factory ? std::move(factory) : std::make_unique<ManagerFactory>()),
      main_window_(factory_->CreateMainWindow(*this)) {
  local_config_.SetFile("Local.xml", false);
  // The encrypted file is encrypted except in debug mode.
  local_encry_config_.SetFile("LocalEncry.xml", !framework::IsDebugMode());
  // Without this privilege the process ends right here, after telling the user.
  if (!framework::EnablePrivilege("SeCreateGlobalPrivilege")) {
    ShowProgramMessageBox("We were unable to obtain the appropriate permissions, please turn on UAC!", "Error");
    std::exit(-1);
  }
  current_stage_ = nullptr;
  business_id_ = 0;
  state_ = kManagerStateNoStage;
  // Bus handlers are live from construction on, before Init has read any configuration.
  RegisterBusHandlers();
}

WrenlyManager::~WrenlyManager() {
  // The window and its timers go before the stage, and the stage's UnInit runs before it is
  // released.
  UnInit();
  if (current_stage_) {
    current_stage_->UnInit();
    current_stage_.reset();
    state_ = kManagerStateNoStage;
  }
  starting_stage_.reset();
  cfg_mgr_.reset();
  // Kept past the window's end, so that a signal during shut-down is
  // absorbed instead of cutting the shut-down short.
  exit_signals_.reset();
}

bool WrenlyManager::Init() {
  // Made here, not in the constructor, because weak_from_this is empty until a shared_ptr owns the
  // manager.
  cfg_mgr_ = std::make_unique<CCfgMgr>(weak_from_this());

  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  framework::GetFileVersion(GetExePath(), major, minor, build, revision);
  // Failing to set up crash reporting ends the process.
  if (!InitBugReport(major, minor, build, weak_from_this())) {
    std::exit(-1);
  }
  logger_.LogT("[WrenlyManager::WrenlyManager()][init bugreport]");

  // Initialize creates the manager's message window, which the signal watch below posts to.
  if (!Initialize(false)) {
    logger_.LogE("[WrenlyManager::Init()][create window failed]");
    // Without its window nothing could ever reach the manager or end the run.
    SetExitCode(-1);
    Quit();
    return false;
  }

  // From here on SIGINT and SIGTERM end the run as the tray menu's exit does.
  exit_signals_ = platform::TerminationSignalWatch::Start(m_wnd, kExitRequestMessage);
  // When the watch cannot start the run goes on; only the log records it.
  if (!exit_signals_) logger_.LogE("[WrenlyManager::Init()]SIGINT and SIGTERM not watched, they end the process at once");

  // Configuration is read after the window exists and before the reporting setup, which needs
  // business_id_ and intl_game_id_.
  ReadConfiguration();

  std::string report_uri = config_.GetString("Quilldrop\\Skiffet\\ReportUri", "");
  repo_uri_ = config_.GetString("Quilldrop\\Skiffet\\RepoUri", "");
  std::string ua_report_uri = config_.GetString("Quilldrop\\Skiffet\\UAReportUri", "");
  qos_.Init(business_id_, intl_game_id_, report_uri, ua_report_uri);
  promote_id_ = GetPromoteID(*this);
  qos_.RequestUA(promote_id_, intl_game_id_);
  qos_.PrepareCrashReport();
  // An empty promote id is not written.
  if (!promote_id_.empty()) {
    WritePromoteId(promote_id_, intl_game_id_);
  }
  cfg_mgr_->Start();

  // Finding an existing install ends the run; it still returns true, because this is not a
  // failure.
  if (need_check_install_ && CheckInstall()) {
    ShowProgramMessageBox(
        "It is detected that you have installed this application locally, the installation path:" + install_path_,
        "Tips");
    Quit();
    return true;
  }

  // The pictures are loaded before the main window is created.
  LoadPicInfo();
  main_window_->CreateMainWindow();
  StartSelectDir();
  // A silent install, or one skipping directory selection, starts installing at once, as if the
  // user had clicked.
  if (IsSilentInstall() || IsSkipSelDir()) {
    logger_.LogT("[MainWindow::CreateMainWindow()]start for silent install or skip seldir");
    main_window_->OnClickInstall();
  }
  return true;
}

void WrenlyManager::ReadConfiguration() {
  business_id_ = config_.GetInt("Quilldrop\\Product\\BUSINESSID", 2000);
  game_id_ = config_.GetString("Quilldrop\\Product\\GameID", "55555");
  distribute_id_ = config_.GetString("Quilldrop\\Product\\DistributeID", "");
  user_install_para_ = config_.GetString("Quilldrop\\GameParam\\UserInstallPara", "");
  need_close_notify_ = config_.GetInt("Quilldrop\\UISetting\\NeedCloseNotify", 1) != 0;
  independent_run_win_ = config_.GetInt("Quilldrop\\UISetting\\IndependentRunWin", 1) != 0;
  need_read_tx_ = config_.GetInt("Quilldrop\\UISetting\\NeedReadTx", 0) != 0;
  is_chess_card_ = config_.GetInt("Quilldrop\\GameParam\\IsChessCard", 0) != 0;
  ua_reg_exp_ = config_.GetString("Quilldrop\\GameParam\\UARegExp", "");
  // Chess-card packages take their user page from a separate key.
  user_web_url_ = config_.GetString(
      is_chess_card_ ? "Quilldrop\\UISetting\\ChessCardUrl" : "Quilldrop\\UISetting\\UserWebUrl", "");
  game_web_url_ = config_.GetString("Quilldrop\\UISetting\\GameWebUrl", "");
  child_web_url_ = config_.GetString("Quilldrop\\UISetting\\ChildWebUrl", "");
  bg_link_ = config_.GetString("Quilldrop\\UISetting\\BGLink", "");
  set_speed_visible_ = config_.GetInt("Quilldrop\\UISetting\\SetSpeedVisible", 1) != 0;
  speed_limit_ = config_.GetInt("Quilldrop\\Skiffet\\LimitSpeed", 0);
  game_auto_run_ = config_.GetInt("Quilldrop\\AutoRun\\GameAutoRun", 0) != 0;
  need_check_install_ = config_.GetInt("Quilldrop\\CheckInstall\\NeedCheckInstall", 0) != 0;
  // With IsLauncher set to 0, "cfg.ini" becomes "launcher/cfg.ini", while "Launcher\cfg.ini" or
  // "launcher/cfg.ini" is kept as it is.
  launcher_cfg_path_ = config_.GetString("Quilldrop\\GameParam\\LauncherCfgPath", "cfg.ini");

  // The launcher's configuration lies in its own folder when the package is
  // not the launcher itself.
  if (config_.GetInt("Quilldrop\\GameParam\\IsLauncher", 1) == 0 &&
      !platform::ContainsIgnoringAsciiCase(launcher_cfg_path_, "launcher\\") &&
      !platform::ContainsIgnoringAsciiCase(launcher_cfg_path_, "launcher/")) {
    launcher_cfg_path_ = "launcher/" + launcher_cfg_path_;
  }
  intl_game_id_ = config_.GetString("Quilldrop\\Product\\IntlGameID", "");
}

void WrenlyManager::UnInit() {
  // Does nothing once the window is gone, so calling it again is harmless.
  if (m_wnd != nullptr && platform::IsWindow(m_wnd)) {
    platform::KillTimer(m_wnd, 2);
    platform::KillTimer(m_wnd, 1);
    platform::KillTimer(m_wnd, 3);
    Uninitialize();
  }
}

// Reads the value again, replacing what ReadConfiguration stored.
void WrenlyManager::LoadUserInstallPara() {
  user_install_para_ = config_.GetString("Quilldrop\\GameParam\\UserInstallPara", "");
}

void WrenlyManager::LoadPicInfo() {
  pic_num_ = config_.GetInt("Quilldrop\\PIC\\Num", 0);
  pic_timer_ = config_.GetInt("Quilldrop\\PIC\\Timer", 10000);
  logger_.LogT("[WrenlyManager::LoadPicInfo()]Num=%d, Timer=%d", pic_num_, pic_timer_);
  pic_paths_.clear();
  // Paths are numbered from 1: Num 3 reads Path1 to Path3, and a missing key adds an empty path.
  for (int i = 1; i <= pic_num_; ++i) {
    // The key name is formatted with a 32-unit bound.
    const std::string path = config_.GetString(framework::FormatBoundedUtf16(32, "Quilldrop\\PIC\\Path%d", i).text, "");
    pic_paths_.push_back(path);
    logger_.LogT("[WrenlyManager::LoadPicInfo()]   push Path:%s", path);
  }
  animation_num_ = config_.GetInt("Quilldrop\\Animation\\Num", 0);
  animation_timer_ = config_.GetInt("Quilldrop\\Animation\\Timer", 100);
  logger_.LogT("[WrenlyManager::LoadPicInfo()]Animation, Num=%d, Timer=%d", animation_num_, animation_timer_);
  animation_paths_.clear();
  for (int i = 1; i <= animation_num_; ++i) {
    const std::string path =
        config_.GetString(framework::FormatBoundedUtf16(32, "Quilldrop\\Animation\\Path%d", i).text, "");
    animation_paths_.push_back(path);
    logger_.LogT("[LoadPicInfo]Animation, push Path:%s", path);
  }
}

void WrenlyManager::RunRotateAnimation() {
  logger_.LogT("[RunRotateAnimation]PicIndex=%d", animation_index_);
  // The index wraps around: with 3 paths it runs 0, 1, 2, and then 3 is reset to 0. A negative
  // index is reset the same way.
  if (animation_index_ < 0 || static_cast<size_t>(animation_index_) >= animation_paths_.size()) {
    animation_index_ = 0;
  }
  if (!animation_paths_.empty()) {
    logger_.LogT("[RunRotateAnimation]ChangePicture(%s)", animation_paths_[animation_index_]);
  }
  ++animation_index_;
}

bool WrenlyManager::CheckInstall() {
  logger_.LogT("[WrenlyManager::CheckInstall()][run start]");
  const std::string install_key = config_.GetString("Quilldrop\\CheckInstall\\InstallKey", "SOFTWARE\\Quilldropper\\pulqgame");
  const std::string dir_name = config_.GetString("Quilldrop\\CheckInstall\\InstallDirRegName", "InstallPath");
  const std::string check_file = config_.GetString("Quilldrop\\CheckInstall\\CheckFile", "../Orrin");
  const std::string exe_name = config_.GetString("Quilldrop\\CheckInstall\\ExeRegName", "setup");

  // A missing key means not installed.
  const auto key = platform::RegistryKey::Open(install_key);
  if (!key) {
    installed_ = false;
    return false;
  }
  const auto install_dir = ReadFittingValue(*key, dir_name);
  // Both values must exist and fit the buffer; the executable value is only checked, never used.
  if (!install_dir || !ReadFittingValue(*key, exe_name)) {
    installed_ = false;
    return false;
  }
  install_path_ = *install_dir;
  // The check file is resolved against the install folder that was read.
  check_path_ = framework::JoinPath(install_path_, check_file);
  logger_.LogT("[CheckInstallStage::run()][orrin exe][install path %s][path %s]", install_path_, check_path_);
  if (CheckFileExists(check_path_)) {
    installed_ = true;
    return true;
  }
  logger_.LogT("[CheckInstallStage::run()][orrin.exe not exist]");
  installed_ = false;
  return false;
}

void WrenlyManager::SetSpeedLimit(int limit) {
  // The engine session belongs to the download stage; without a running
  // session there is nothing to change.
  if (auto* download = dynamic_cast<StageDownloadFile*>(current_stage_.get())) {
    // A stage of any other kind ignores the limit.
    download->ApplySpeedLimit(limit);
  }
}

void WrenlyManager::SetKeyFileName(const std::string& key_file_name) {
  logger_.LogE("[WrenlyManager][SetKeyFileName] key_file=%s", key_file_name);
  key_file_name_ = key_file_name;
}

void WrenlyManager::OnCrash(const std::string& text) {
  // On the crash hand-off's thread: the report service completes a report it
  // prepared on the UI thread, and asks neither the bus nor the manager.
  qos_.SendCrashReport(text);
}

// ---- bus ----

int32_t RequestSequenceNumber(const char* request_json, const framework::Logger& log, const std::string& service) {
  // Gives 0 for a null text, bad JSON, a non-object or a non-numeric seq_num_.
  int32_t seq_num = 0;
  Json::Value root;
  if (request_json == nullptr || !framework::parse_json_text(request_json, root) || !root.isObject()) return seq_num;
  const Json::Value& member = root["seq_num_"];
  if (!member.isNumeric()) return seq_num;
  // Checking as a double catches -0.5 as well as -1.
  if (member.asDouble() < 0) {
    // A sequence number has no sign; a negative one (whole or not) is the
    // caller's mistake.
    log.LogE("[WrenlyManager::%s]negative seq_num_ %s taken as 0", service, member.asString());
    return seq_num;
  }
  framework::read_sequence_number(request_json, seq_num);
  return seq_num;
}

template <class T>
void WrenlyManager::ServeBoth(void (WrenlyManager::*handler)(const std::shared_ptr<T>&)) {
  // The service name comes from a default-constructed message of the type.
  const std::string name = T().name_;
  // One handler is registered twice under the same name: once for typed in-process requests and
  // once for JSON text requests.
  register_service(name.c_str(), framework::make_message_adaptor<T>([this, handler](std::shared_ptr<T> msg) {
                     (this->*handler)(msg);
                   }));
  register_string_service(name.c_str(), [this, handler, name](const char* request_json, std::string& response_json) {
    auto msg = std::make_shared<T>();
    if (request_json != nullptr) {
      // The sequence number is read separately so that a negative one becomes 0. A null request
      // runs the handler on a default message.
      msg->seq_num_ = RequestSequenceNumber(request_json, logger_, name);
      msg->parse(request_json);
    }
    (this->*handler)(msg);
    // The reply is the whole message after the handler filled it in.
    msg->to_string(response_json);
  });
}

template <class T>
void WrenlyManager::SubscribeBoth(void (WrenlyManager::*handler)(const std::shared_ptr<T>&)) {
  subscribe_typed<T>([this, handler](std::shared_ptr<T> msg) { (this->*handler)(msg); });
}

void WrenlyManager::RegisterBusHandlers() {
  ServeBoth<i_service_get_wrenly_game_info>(&WrenlyManager::OnGetWrenlyGameInfo);
  ServeBoth<i_service_show_not_login_tips>(&WrenlyManager::OnShowNotLoginTips);
  ServeBoth<i_service_show_logout_tips>(&WrenlyManager::OnShowLogoutTips);
  SubscribeBoth<i_broadcast_tips_wnd_msg>(&WrenlyManager::OnTipsWndMsg);
  SubscribeBoth<i_broadcast_login_success>(&WrenlyManager::OnLoginSuccess);
  SubscribeBoth<i_broadcast_logout_success>(&WrenlyManager::OnLogoutSuccess);
  SubscribeBoth<i_broadcast_repo_info_update>(&WrenlyManager::OnRepoInfoUpdate);
}

uint64_t WrenlyManager::GameIdNumber() {
  // Blanks around the digits are tolerated; anything else (a sign, a letter,
  // a number beyond 64 bits) means the configured id cannot be used, and a
  // partial reading would name another game.
  size_t begin = 0;
  size_t end = game_id_.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(game_id_[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(game_id_[end - 1]))) --end;
  uint64_t number = 0;
  // Text that is empty or all blanks is invalid; "  55555 " gives 55555, and "+5" or "5a" give 0.
  bool valid = begin < end;
  for (size_t i = begin; valid && i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(game_id_[i]))) {
      valid = false;
      break;
    }
    const uint64_t digit = static_cast<uint64_t>(game_id_[i] - '0');
    // This holds when number * 10 + digit stays within the maximum, 18446744073709551615. Adding
    // one more digit to 1844674407370955161 works with 5 and fails with 6.
    if (number > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      valid = false;
      break;
    }
    number = number * 10 + digit;
  }
  if (!valid) {
    logger_.LogE("[WrenlyManager::OnGetWrenlyGameInfo]GameID is not a decimal number: %s, 0 is used", game_id_);
    return 0;
  }
  return number;
}

void WrenlyManager::OnGetWrenlyGameInfo(const std::shared_ptr<i_service_get_wrenly_game_info>& msg) {
  msg->game_id = GameIdNumber();
  msg->branch_id = config_.GetInt("Quilldrop\\Skiffet\\BranchID", 1);
  msg->version_id = config_.GetInt("Quilldrop\\Skiffet\\VersionID", 0);
  msg->is_for_launcher = config_.GetInt("Quilldrop\\GameParam\\IsLauncher", 0);
  msg->need_login_pack_cfg = config_.GetInt("Quilldrop\\Skiffet\\NeedLogin", 0);
  // The configured minimum size is multiplied by 1024 before it is returned.
  msg->wrenly_need_size = config_.GetMinNeedSize() * 1024;
  msg->promote_id = promote_id_;
}

void WrenlyManager::ShowTips(const std::string& content, const std::string& confirm_param,
                             const std::string& cancel_param) {
  WarningTipsInfo info;
  info.content = content;
  info.confirm_param = confirm_param;
  info.cancel_param = cancel_param;
  // The overlay is attached to the main window on every call, and nothing is shown when that
  // fails. The empty title falls back to the panel's default.
  if (tips_wnd_ && tips_wnd_->Attach(main_window_->GetHWND())) {
    std::string json;
    tips_wnd_->Show(true, info.to_string(json));
  }
}

void WrenlyManager::OnShowNotLoginTips(const std::shared_ptr<i_service_show_not_login_tips>&) {
  // Only the confirm button is shown: the empty cancel parameter leaves that button hidden.
  ShowTips("请先登录账号，再进行下载！", ButtonParam(false), "");
}

void WrenlyManager::OnShowLogoutTips(const std::shared_ptr<i_service_show_logout_tips>&) {
  // Both buttons are shown and close the overlay. Only confirm carries the click_msg.
  ShowTips("是否确认注销当前登录账号？", ButtonParam(true), ButtonParam(false));
}

void WrenlyManager::OnTipsWndMsg(const std::shared_ptr<i_broadcast_tips_wnd_msg>& msg) {
  // Texts that are empty, not JSON or without a string click_msg are ignored.
  if (msg->msg.empty()) return;
  Json::Value root;
  if (framework::parse_json_text(msg->msg.c_str(), root) && root.isObject() && root["click_msg"].isString()) {
    // The click is read and nothing follows from it.
    const std::string click = root["click_msg"].asString();
    (void)click;
  }
}

void WrenlyManager::OnLoginSuccess(const std::shared_ptr<i_broadcast_login_success>& msg) {
  logger_.LogT("login success, uin %llu", static_cast<unsigned long long>(msg->uin));
}

void WrenlyManager::OnLogoutSuccess(const std::shared_ptr<i_broadcast_logout_success>&) {}

void WrenlyManager::OnRepoInfoUpdate(const std::shared_ptr<i_broadcast_repo_info_update>&) {
  // Only a directory-selection stage is told to revalidate; any other stage ignores the update.
  if (auto* select_dir = dynamic_cast<StageSelectDir*>(current_stage_.get())) {
    select_dir->Revalidate();
  }
}

}  // namespace app
