#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/manager_factory.h"
#include "app/services/quilldrop_qos.h"
#include "app/ui/close_notify_info_window.h"
#include "framework/bus/control_base.h"
#include "framework/config/config_store.h"
#include "framework/log/logger.h"
#include "framework/window/orrin_wnd_msg_processor.h"
#include "platform/folder_handle.h"
#include "platform/termination_signals.h"

namespace app {

// Posted to the manager's hidden window when the process is asked to end
// (SIGINT, SIGTERM); wparam: the signal's number.
inline constexpr platform::MessageId kExitRequestMessage = 0x51D0;

class CCfgMgr;
class CTipsWnd;
class MainWindow;
class StageBase;
struct i_service_get_wrenly_game_info;
struct i_service_show_not_login_tips;
struct i_service_show_logout_tips;
struct i_broadcast_tips_wnd_msg;
struct i_broadcast_login_success;
struct i_broadcast_logout_success;
struct i_broadcast_repo_info_update;

// The owner object of the downloader: reads the configuration, owns the main
// window, the services and the current stage, and runs the stages one after
// the other (folder selection, download, installation, completion). Stages
// and windows read and write its members directly. Lives on the UI thread.
class WrenlyManager : public framework::OrrinWndMsgProcessor,
                      public framework::control_base,
                      public std::enable_shared_from_this<WrenlyManager> {
 public:
  // A null factory takes the program's own stages and main window. Ends the
  // process with -1 when the needed privilege cannot be had.
  explicit WrenlyManager(std::unique_ptr<ManagerFactory> factory = nullptr);
  ~WrenlyManager() override;
  WrenlyManager(const WrenlyManager&) = delete;
  WrenlyManager& operator=(const WrenlyManager&) = delete;

  bool Init();
  void UnInit();

  platform::WindowHandle HiddenWindow() const { return m_wnd; }

  // ---- stage machine ----
  platform::LResult OnRecvWndMsg(platform::WindowHandle window, platform::MessageId message,
                                 platform::WParam wparam, platform::LParam lparam) override;
  void StartSelectDir();
  void ConfirmSelectDir();
  // Ends a run that waits for the player where no one can answer: logs
  // `log_line`, tells a windowed run without a display why on standard error,
  // and quits with 7200201.
  void EndRunNobodyCanAnswer(const std::string& log_line);
  void OnStageSuceess();
  void OnStageFailed(int code, int step);
  void OnUserExit();
  void OnClickClose();
  // The process was asked to end: the tray menu's exit with its confirmation
  // taken as given, since nobody is there to answer it.
  void OnExitRequest(int signal_number);
  // The signal that ended the run: the one that asked it to end, unless a
  // failure stored its code or the completion stage succeeded (0 then).
  int EndingSignal() const;
  void PostErrorQuit();
  void Quit();
  void RemoveInstallDir();
  void SetExitCode(int code);
  // Called by a stage's SetCurrent: it becomes the current stage and its type
  // the state. A stage made earlier that is still current is dropped.
  void MakeCurrentStage(StageBase* stage);
  // The folder stage has confirmed `path`; `created` tells whether it created
  // the folder itself. Only a folder this run created may be removed later.
  void RecordConfirmedInstallDir(const std::string& path, bool created);

  // ---- configuration and services ----
  void LoadUserInstallPara();
  void LoadPicInfo();
  void RunRotateAnimation();
  bool CheckInstall();
  void SetSpeedLimit(int limit);
  void SetKeyFileName(const std::string& key_file_name);
  void OnCrash(const std::string& text);

  // ---- members, in the order the owner object declares them ----
  bool game_auto_run_ = false;
  bool need_read_tx_ = false;
  bool rotate_running_ = false;
  bool is_chess_card_ = false;
  std::string user_web_url_;
  std::string game_web_url_;
  std::string child_web_url_;
  std::string ua_reg_exp_;
  std::string user_install_para_;
  std::unique_ptr<CCfgMgr> cfg_mgr_;
  std::shared_ptr<CTipsWnd> tips_wnd_;
  std::unique_ptr<ManagerFactory> factory_;
  std::unique_ptr<MainWindow> main_window_;
  std::unique_ptr<StageBase> current_stage_;
  int state_ = 1;
  framework::Logger logger_{"WrenlyManager"};
  std::string install_path_;
  std::string launcher_path_;
  std::string check_path_;
  bool installed_ = false;
  bool need_check_install_ = false;
  QuilldropQos qos_;
  framework::CConfig config_{"Quilldrop.xml"};
  framework::CConfig local_config_{"Local.xml"};
  framework::CConfig local_encry_config_{"LocalEncry.xml"};
  int business_id_ = 0;
  std::vector<std::string> pic_paths_;
  std::vector<std::string> animation_paths_;
  int pic_index_ = 0;
  int pic_num_ = 0;
  int pic_timer_ = 0;
  int animation_index_ = 0;
  int animation_num_ = 0;
  int animation_timer_ = 0;
  CloseNotifyInfoWindow close_notify_window_{this};
  bool need_close_notify_ = true;
  bool independent_run_win_ = true;
  int exit_code_ = 0;
  // The first SIGINT or SIGTERM that asked the run to end (0: none).
  int exit_signal_ = 0;
  // The completion stage succeeded: the game is installed (and started).
  bool completed_ = false;
  std::string game_id_;
  std::string bg_link_;
  bool set_speed_visible_ = true;
  int speed_limit_ = 0;
  std::string launcher_cfg_path_;
  std::string promote_id_;
  std::string intl_game_id_;
  bool remove_install_dir_ = false;
  std::string repo_uri_;
  std::string distribute_id_;
  std::string key_file_name_;
  // The install folder that this run created, recorded when the folder stage
  // confirmed it; empty when the confirmed folder existed before.
  std::string created_install_dir_;
  // That folder, held open from the moment it was made: its name may lead
  // to another folder by the time the run removes it.
  platform::FolderHandle created_install_folder_;

 private:
  void RegisterBusHandlers();
  template <class T>
  void ServeBoth(void (WrenlyManager::*handler)(const std::shared_ptr<T>&));
  template <class T>
  void SubscribeBoth(void (WrenlyManager::*handler)(const std::shared_ptr<T>&));

  void ReadConfiguration();
  // Makes `stage` (already given its settings) the starting stage, runs its
  // Init and then its run, which makes it current. A stage that could not be
  // made logs `create_failed_line` and quits; one whose Init fails ends the
  // run with kErrorStageInitFailed. True when the stage runs.
  bool StartStage(std::unique_ptr<StageBase> stage, const char* create_failed_line);
  void DropCurrentStage();
  void ShowTips(const std::string& content, const std::string& confirm_param, const std::string& cancel_param);
  uint64_t GameIdNumber();

  void OnGetWrenlyGameInfo(const std::shared_ptr<i_service_get_wrenly_game_info>& msg);
  void OnShowNotLoginTips(const std::shared_ptr<i_service_show_not_login_tips>& msg);
  void OnShowLogoutTips(const std::shared_ptr<i_service_show_logout_tips>& msg);
  void OnTipsWndMsg(const std::shared_ptr<i_broadcast_tips_wnd_msg>& msg);
  void OnLoginSuccess(const std::shared_ptr<i_broadcast_login_success>& msg);
  void OnLogoutSuccess(const std::shared_ptr<i_broadcast_logout_success>& msg);
  void OnRepoInfoUpdate(const std::shared_ptr<i_broadcast_repo_info_update>& msg);

  // A stage made by the factory whose run has not made it current yet.
  std::unique_ptr<StageBase> starting_stage_;
  // SIGINT and SIGTERM as kExitRequestMessage, from Init to the destructor.
  std::unique_ptr<platform::TerminationSignalWatch> exit_signals_;
  // Ticks of the picture-rotation timer while it runs; one count per
  // manager, so a later manager starts again from 0.
  int rotation_ticks_ = 0;
};

// The sequence number of a text request to one of the manager's services
// `service`: its numeric "seq_num_" member, else 0. A negative one is logged
// through `log` and read as 0.
int32_t RequestSequenceNumber(const char* request_json, const framework::Logger& log, const std::string& service);

// Installs the crash handler for the executable with the first three parts of
// its version; the crash report goes to the manager while it exists.
bool InitBugReport(uint16_t major, uint16_t minor, uint16_t build, std::weak_ptr<WrenlyManager> manager);

}  // namespace app
