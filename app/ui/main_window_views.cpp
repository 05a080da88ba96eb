// The progress view, the layouts and the overlay of the main window.
#include "app/ui/format_size.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "framework/text/format.h"
#include "kit/controls/button.h"
#include "kit/controls/label.h"
#include "kit/controls/progress.h"
#include "kit/language/language_table.h"
#include "kit/window/window_messages.h"

namespace app {

namespace {

// The bound, in UTF-16 units, for the speed and remaining-time texts; "%02d:%02d:%02d" needs 8
// units for anything under 100 hours.
constexpr size_t kNumberBufferUnits = 32;

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
  size_t end = 0;
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so a multi-byte character
  // is never cut; with count 4, "45.67" gives "45.6".
  for (size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// The formatter caps the text at kNumberBufferUnits.
template <typename... Args>
std::string FormatNumberText(std::string_view format, const Args&... args) {
  return framework::FormatBoundedUtf16(kNumberBufferUnits, format, args...).text;
}

}  // namespace

int MainWindow::overlay_count() const { return overlay_count_; }

// Silently does nothing when the skin has no control of that name, so the layout methods work with
// skins that lack some parts.
void MainWindow::SetVisible(std::string_view name, bool visible) {
  if (kit::CControlUI* control = Find(name)) control->SetVisible(visible);
}

void MainWindow::SetControlVisible(const std::string& name, bool visible) { SetVisible(name, visible); }

void MainWindow::SetLabelText(std::string_view name, const std::string& text) {
  if (kit::CControlUI* control = Find(name)) control->SetText(text);
}

// ---- texts and progress ----

void MainWindow::SetInfoText(const std::string& text) {
  if (created_ && text_info_ != nullptr) text_info_->SetText(text);
}

void MainWindow::SetPercentText(const std::string& text) {
  // Shortened before the creation check, to four characters: "100.0" shows as "100." and "45.67%"
  // as "45.6".
  std::string shown = FirstCharacters(text, 4);
  if (!created_ || text_percent_ == nullptr) return;
  // When the skin has its own percent-sign label, it shows only beside a non-empty number;
  // otherwise '%' is appended, so "45.6" becomes "45.6%".
  if (kit::CControlUI* sign = Find("text_percent_sym")) {
    sign->SetVisible(!shown.empty());
  } else if (!shown.empty() && shown.back() != '%') {
    shown += '%';
  }
  text_percent_->SetText(shown);
}

void MainWindow::SetSpeed(double speed) {
  if (!created_ || text_speed_ == nullptr) return;
  if (speed == 0) {
    if (text_speed_->IsVisible()) text_speed_->SetVisible(false);
    return;
  }
  // A negative speed leaves the label's visibility as it was.
  if (speed > 0 && !text_speed_->IsVisible()) text_speed_->SetVisible(true);
  std::string text;
  // Speeds are in KB/s: 2048 shows "2.0 MB/s" and 512 shows "512.0 KB/s"; a value of 1 or less, or
  // a negative one, shows an empty text.
  if (speed >= 1024) {
    text = FormatNumberText("%.1f MB/s", speed / 1024);
  } else if (speed > 1) {
    text = FormatNumberText("%.1f KB/s", speed);
  }
  text_speed_->SetText(text);
}

void MainWindow::SetProgress(uint32_t percent) {
  if (!created_ || progress_ == nullptr) return;
  // Maps the percent onto the bar's own range; for example, with min 0 and max 1000, 37 percent
  // gives 370.
  const uint32_t min = static_cast<uint32_t>(progress_->GetMinValue());
  const uint32_t max = static_cast<uint32_t>(progress_->GetMaxValue());
  progress_->SetValue(static_cast<int>(min + (max - min) * percent / 100));
  kit::CControlUI* slider = Find("ctn_slider");
  if (slider == nullptr) return;
  // The bar's width is in device pixels, paddings in 96-DPI units.
  const uint32_t filled = static_cast<uint32_t>(progress_->GetPos().width()) * percent / 100;
  kit::Rect padding = slider->GetPadding();
  padding.left = paint_manager_.GetDPIObj().Unscale(static_cast<int>(filled));
  slider->SetPadding(padding);
}

void MainWindow::SetLeftTime(int32_t seconds) {
  // Zero keeps the time already shown; a negative value clears it.
  if (!created_ || text_left_ == nullptr || seconds == 0) return;
  if (seconds < 0) {
    text_left_->SetText("");
    return;
  }
  // For example, 3725 seconds shows as "01:02:05".
  text_left_->SetText(
      FormatNumberText("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60));
}

void MainWindow::UpdateDownloadSize(double finished, double total) {
  // A control of that name that is not a label gets no text. With a total of 0 the label is
  // hidden, but its text is still written.
  auto* label = dynamic_cast<kit::CLabelUI*>(Find("TextUIDownloadSize"));
  if (label == nullptr) return;
  label->SetVisible(total > 0);
  logger_.LogT("[MainWindow::UpdateDownloadSize()] finished: %lf, total: %lf", finished, total);
  label->SetText(FormatSize(finished) + "/" + FormatSize(total));
}

void MainWindow::SetInstallFailText(const std::string& text) {
  if (text_install_fail_ == nullptr) return;
  // Written during the retries too, while the installing view is shown: the
  // text's place shows over whichever view is there.
  SetVisible("InstallingCenterPlaceholder", true);
  text_install_fail_->SetAttribute("vcenter", "true");
  text_install_fail_->SetText(text);
  text_install_fail_->SetToolTip(text);
}

// ---- buttons ----

void MainWindow::ShowPauseStartBtns(bool show, bool running) {
  // With show false, both buttons hide whatever running says.
  if (button_pause_ != nullptr) button_pause_->SetVisible(show && running);
  if (button_start_ != nullptr) button_start_->SetVisible(show && !running);
}

void MainWindow::ShowStopBtn(bool show) { SetVisible("btn_stop", show); }

void MainWindow::ShowStartGameBtn(bool visible, bool enabled) {
  // The completion layout is switched even before the window is created; only the button needs
  // created_.
  SetVisible("InstallCompleteLayout", visible);
  if (!created_ || btn_start_game_ == nullptr) return;
  logger_.LogT("[MainWindow::ShowStartGameBtn()] show: %d, enable: %d", visible ? 1 : 0, enabled ? 1 : 0);
  btn_start_game_->SetVisible(visible);
  btn_start_game_->SetEnabled(enabled);
}

void MainWindow::ShowSettingBtn(bool visible) {
  if (button_setting_ != nullptr) button_setting_->SetVisible(visible);
  // The back button always hides here; only OpenAdvanceSetting shows it.
  if (button_setting_back_ != nullptr) button_setting_back_->SetVisible(false);
}

void MainWindow::ShowBottomLayout(bool visible) { SetVisible("BottomLayout", visible); }

// ---- layouts ----

void MainWindow::ShowInstallPathLayout(bool visible) {
  // Types 1 and 0 both select mask_normal.png in SetMaskImage.
  SetMaskImage(visible ? 1 : 0);
  SetVisible("InstallPathLayout", visible);
  SetVisible("ErrorPromptLayout", false);
  SetVisible("InstallFailLayout", false);
  SetVisible("OperationBtn", visible);
  if (btn_install_ != nullptr) btn_install_->SetVisible(visible);
}

void MainWindow::SwitchToInstalling() {
  SetMaskImage(0);
  SetVisible("InstallPathLayout", false);
  SetVisible("ErrorPromptLayout", false);
  SetVisible("InstallingLayout", true);
  ShowSettingBtn(true);
}

void MainWindow::OpenAdvanceSetting() {
  SetVisible("InstallPathLayout", false);
  SetVisible("ErrorPromptLayout", false);
  // The install button waits in the folder view: the settings view only sets options.
  SetVisible("OperationBtn", false);
  SetVisible("AdvanceSettingLayout", true);
  if (button_setting_back_ != nullptr) button_setting_back_->SetVisible(true);
}

void MainWindow::CloseAdvanceSetting() {
  SetMaskImage(1);
  SetVisible("InstallPathLayout", false);
  SetVisible("ErrorPromptLayout", false);
  SetVisible("AdvanceSettingLayout", false);
  ShowSettingBtn(true);
}

void MainWindow::ShowInstallingLayout() {
  SetVisible("InstallingLayout", true);
  SetVisible("InstallFailLayout", false);
  // A new download starts without the failure text of an earlier one; a
  // retry's text shows it again.
  SetVisible("InstallingCenterPlaceholder", false);
  SetVisible("BottomInstallStateLayout", true);
  SetVisible("PrggressLayout", true);
  if (progress_ != nullptr) progress_->SetVisible(true);
  if (button_restart_ != nullptr) button_restart_->SetVisible(false);
}

void MainWindow::HideInstallingLayout() {
  SetVisible("InstallingLayout", false);
  SetVisible("InstallingCenterPlaceholder", false);
  // The bottom state layout is touched only once the window has been created.
  if (created_) SetVisible("BottomInstallStateLayout", false);
}

void MainWindow::ShowInstallFailLayout() {
  SetVisible("InstallPathLayout", false);
  SetVisible("InstallingLayout", false);
  SetVisible("InstallFailLayout", true);
  SetVisible("InstallingCenterPlaceholder", true);
  if (button_restart_ != nullptr) button_restart_->SetVisible(true);
}

// ---- overlay and exit confirmation ----

void MainWindow::SetMaskType(int type) { SetMaskImage(type); }

void MainWindow::SetMaskImage(int type) {
  if (wnd_mask_ == nullptr) return;
  // Stretched to the window's initial height, so the mask covers the whole face.
  wnd_mask_->SetAttribute("height", std::to_string(paint_manager_.GetInitSize().cy));
  // Types 0 and 1 use the normal mask, 2 the large one; any other type clears the image.
  const char* image = type == 0 || type == 1 ? "mask_normal.png" : type == 2 ? "mask_large.png" : "";
  wnd_mask_->SetBkImage(image);
}

void MainWindow::ShowOverlay(bool show) {
  // A counter clamped at zero: show, show, hide leaves 1 and keeps the mask; a further hide gives
  // 0 and removes it. Surplus hides never push the count below zero.
  overlay_count_ += show ? 1 : -1;
  if (overlay_count_ <= 0) overlay_count_ = 0;
  if (wnd_mask_ == nullptr) return;
  // Visibility changes only when the count crosses between zero and one.
  if (wnd_mask_->IsVisible() && overlay_count_ == 0) {
    wnd_mask_->SetVisible(false);
  } else if (!wnd_mask_->IsVisible() && overlay_count_ >= 1) {
    wnd_mask_->SetVisible(true);
  }
}

void MainWindow::ShowExitInstallationTips(bool visible) {
  logger_.LogT("[ShowExitInstallationTips] bShow: %d", visible ? 1 : 0);
  // Only a minimised window comes back: the hidden window of a silent run stays hidden.
  if (visible && WindowExists() && IsMinimized()) SendMessage(kit::kSysCommandMessage, kit::kScRestore, 0);
  // This returns when the tips are already in the requested state, so ShowOverlay is never counted
  // twice for one dialog; the restore above still happens.
  if (exit_install_container_ == nullptr || exit_install_container_->IsVisible() == visible) return;
  const bool remove = manager_ != nullptr && manager_->remove_install_dir_;
  // The wording depends on the manager's remove_install_dir_: TIPS_CANCEL_DOWNLOAD when it is set,
  // TIPS_CLOSE_DOWNLOAD otherwise.
  SetLabelText("txt_cancel_tips", kit::LanguageTexts().Text(remove ? "TIPS_CANCEL_DOWNLOAD" : "TIPS_CLOSE_DOWNLOAD"));
  exit_install_container_->SetVisible(visible);
  ShowOverlay(visible);
}

}  // namespace app
