// The folder view of the main window: install path, disk-space panel, the
// install button's state and the key-file check.
#include <optional>

#include "app/services/repo_messages.h"
#include "app/ui/format_size.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "framework/log/logger.h"
#include "framework/text/format.h"
#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/language/language_table.h"
#include "platform/disk_space.h"

namespace app {

namespace {

const framework::Logger g_main_window_log("MainWindow");

// The buffer the disk texts were made in, in UTF-16 units.
constexpr size_t kDiskTextUnits = 260;
constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
constexpr int kTipSpace = 0;
constexpr int kTipWarning = 1;
constexpr int kTipWait = 2;
constexpr int kMinimumNeedWidth = 3;

// A language text filled with values. The text comes from a language file,
// so it is only ever a format of the safe formatter, bounded like its buffer.
template <typename... Args>
std::string FillLanguageText(std::string_view id, const Args&... args) {
  return framework::FormatBoundedUtf16(kDiskTextUnits, kit::LanguageTexts().Text(id), args...).text;
}

}  // namespace

void MainWindow::SetInstallPath(const std::string& path) {
  if (!created_ || txt_install_path_ == nullptr) return;
  txt_install_path_->SetText(path);
  txt_install_path_->SetToolTip(path);
}

std::string MainWindow::GetInstallPath() const {
  if (!created_ || txt_install_path_ == nullptr) return std::string();
  return txt_install_path_->GetText();
}

void MainWindow::EnableInstallBtn(bool enable) {
  if (btn_install_ == nullptr || manager_ == nullptr) return;
  const bool unticked = AgreementRequired() && check_read_tx_ != nullptr && !check_read_tx_->IsSelected();
  btn_install_->SetEnabled(unticked ? false : enable);
}

void MainWindow::ShowDiskTips(bool is_error, const std::string& text) {
  if (!created_ || text_error_info_ == nullptr) return;
  SetDiskTipIcon(is_error ? kTipWarning : kTipSpace);
  if (text.empty()) return;
  if (kit::CControlUI* label = Find(is_error ? "TextErrorInfo" : "TextPkgSizeInfo")) {
    label->SetVisible(true);
    label->SetText(text);
    label->SetToolTip(text);
  }
}

void MainWindow::SetDiskTipIcon(int kind) {
  SetVisible("disk_tips_ico_space", kind == kTipSpace);
  SetVisible("disk_tips_ico_warning", kind == kTipWarning);
  SetVisible("disk_tips_ico_wait", kind == kTipWait);
  SetVisible("TextPkgSizeInfo", kind != kTipWarning);
  SetVisible("TextErrorInfo", kind == kTipWarning);
}

void MainWindow::ShowDiskState(bool show) {
  disk_state_shown_ = show;
  SetVisible("fr_disk_state", show);
}

void MainWindow::UpdateDiskUsage(double total, double free, double need) {
  EnableInstallBtn(free > need);
  if (kit::CControlUI* panel = Find("fr_disk_usage"); panel != nullptr && !panel->IsVisible()) {
    panel->SetVisible(true);
  }
  SetLabelText("txt_total_size", FillLanguageText("TXT_DISK_TOTAL_SIZE", total));
  SetLabelText("txt_disk_used", FillLanguageText("TXT_DISK_USED_SIZE", total - free));
  SetLabelText("txt_disk_free", FillLanguageText("TXT_DISK_FREE_SIZE", FormatSize(free * kGigabyte)));
  kit::CControlUI* used_bar = Find("ctn_disk_used_size");
  kit::CControlUI* need_bar = Find("ctn_need_size");
  // Some file systems report no size at all; there is nothing to divide by then.
  if (used_bar == nullptr || need_bar == nullptr || need_bar->GetParent() == nullptr || !(total > 0)) return;
  // Fixed widths are kept in 96-DPI units already.
  const double width = need_bar->GetParent()->GetFixedWidth();
  const int used = static_cast<int>((total - free) * width / total);
  int needed = static_cast<int>(width * need / total);
  if (needed == 0) needed = kMinimumNeedWidth;
  used_bar->SetVisible(used != 0);
  need_bar->SetVisible(true);
  used_bar->SetFixedWidth(used);
  need_bar->SetFixedWidth(needed);
}

void MainWindow::HideDiskUsage() { SetVisible("fr_disk_usage", false); }

void MainWindow::OnRepoInfoUpdate(const i_broadcast_repo_info_update& message) {
  const uint64_t size = message.repo_info.total_size;
  if (size == 0) return;
  SetDiskTipIcon(kTipSpace);
  // The file system of the nearest existing folder on the way to the path;
  // a relative path names no file system.
  const std::string folder = platform::NearestExistingAncestor(GetInstallPath());
  if (folder.empty()) return;
  const std::optional<platform::DiskSpace> space = platform::QueryDiskSpace(folder);
  if (!space) return;
  UpdateDiskUsage(static_cast<double>(space->total_bytes) / kGigabyte,
                  static_cast<double>(space->free_bytes) / kGigabyte, static_cast<double>(size) / kGigabyte);
}

void MainWindow::OnRepoInfoRes(const i_broadcast_version_info_respond& message) {
  m_bKeyFileCfgExists = message.ret != 0 || !message.key_file_path.empty();
  g_main_window_log.LogE("[WrenlyManager] OnRepoInfoRes m_bKeyFileCfgExists=%d", m_bKeyFileCfgExists ? 1 : 0);
}

bool MainWindow::CheckKeyFile() {
  if (m_bKeyFileCfgExists) return true;
  g_main_window_log.LogE("[WrenlyManager] OnRepoInfoRes key FILE not found");
  SetInstallFailText("The key file is missing, the installation failed, please download and install again!");
  SetPercentText("0.0");
  SetProgress(0);
  ShowInstallFailLayout();
  return false;
}

}  // namespace app
