/*
 * Builds the saved-account list from the host's JSON, tells the host which uin to log in with, and
 * asks the service bus to switch the login status. Head images come from the "dl" cache when a
 * non-empty file is there; otherwise a download starts, keyed by its request id in head_requests_,
 * and a usable result is later drawn into every list item whose account has that uin. lifetime_
 * drops completions that arrive after the panel is gone.
 */
#include "app/ui/login/quick_login.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/ui/login/head_image_cache.h"
#include "app/ui/login/http_address.h"
#include "app/ui/login/panel_controls.h"
#include "app/ui/login/sub_wnd_factory.h"
#include "framework/http/http_util.h"
#include "framework/log/log_printf.h"
#include "framework/path/path_helpers.h"
#include "platform/ascii_case.h"

namespace app {
namespace {

namespace http_util = korlan_vexa::http_util;

const SubWndRegistration RegisterSubWndCreator_QuickLogin(kSubWndQuickLogin, CreateSubWnd<CQuickLogin>);

// The status value sent when the user asks to switch accounts.
constexpr int32_t kSwitchAccountStatus = 1;
constexpr int32_t kHttpStatusOk = 200;
// A head image is drawn 32 pixels wide; a file larger than this is no such
// picture.
constexpr size_t kMaxHeadImageBytes = 1024 * 1024;

// The file at `path` is removed unless it is a folder.
void RemoveCacheFile(const std::string& path) {
  // The error_code overloads do not throw; a failed removal is left unreported.
  std::error_code error;
  // A folder at the cache path is never removed, only a file.
  if (!std::filesystem::is_directory(path, error)) std::filesystem::remove(path, error);
}

// A file whose size cannot be read counts as empty.
bool HasContent(const std::string& path) {
  uint64_t size = 0;
  return framework::GetFileSize64(path, size) && size > 0;
}

}  // namespace

void CQuickLogin::Init(std::shared_ptr<ISubWndHost> host) {
  if (!host) return;
  host_ = host;
  kit::CPaintManagerUI* manager = host->GetPaintManager();
  if (manager == nullptr) return;
  container_ = FindPanelControl<kit::CContainerUI>(*manager, "QuickLoginCtn");
  list_ = FindPanelControl<kit::CListExUI>(*manager, "QLCList");
  switch_button_ = FindPanelControl<kit::CButtonUI>(*manager, "QLCSwitchNor");
  confirm_button_ = FindPanelControl<kit::CButtonUI>(*manager, "QLCConfirm");
}

void CQuickLogin::Show(bool visible, const std::string& param) {
  // Hiding, or showing with an empty parameter, keeps the list built last time.
  if (visible && !param.empty()) {
    ReadAccounts(param);
    FillAccountList();
    if (container_ != nullptr) container_->SetFocus();
  }
  if (container_ != nullptr) container_->SetVisible(visible);
}

void CQuickLogin::ReadAccounts(const std::string& param) {
  // Reset first, so accounts from an earlier parameter cannot survive a parse that fails or stops
  // partway.
  accounts_ = SaveAccInfoList();
  try {
    accounts_.parse(param.c_str());
  } catch (const std::exception&) {
    accounts_ = SaveAccInfoList();
  }
  // The host's count may claim more accounts than its list holds, or fewer
  // than none; every loop over "the first count accounts" relies on this.
  const int32_t listed = static_cast<int32_t>(std::min<size_t>(accounts_.list.size(), INT32_MAX));
  accounts_.count = std::clamp(accounts_.count, 0, listed);
}

void CQuickLogin::Notify(kit::Notification& notification) {
  if (notification.sender == nullptr) return;
  if (notification.type == "itemselect" && notification.sender == list_) {
    // The list passes the selected index in wparam; an index too large for an int is ignored.
    if (notification.wparam <= static_cast<uintptr_t>(INT_MAX)) SelectItem(static_cast<int>(notification.wparam));
  } else if (notification.type == "click" && notification.sender == confirm_button_) {
    OnConfirm();
  } else if (notification.type == "click" && notification.sender == switch_button_) {
    OnSwitchAccount();
  }
}

void CQuickLogin::FillAccountList() {
  const std::shared_ptr<ISubWndHost> host = host_.lock();
  kit::CPaintManagerUI* manager = HostPaintManager(host);
  if (manager == nullptr || list_ == nullptr) return;
  // The old items go first, so a second Show never doubles the list.
  if (list_->GetCount() > 0) list_->RemoveAll();
  // The kit's list needs no one-time preparation: it reports its selection
  // through its window's notifications by itself.
  for (int32_t i = 0; i < accounts_.count; ++i) {
    std::unique_ptr<kit::CControlUI> item = BuildItem(*manager, accounts_.list[i]);
    // An item that fails to build is skipped, so from then on item i is not account i;
    // SetItemHeadImage guards against that.
    if (item) list_->Add(std::move(item));
  }
  // No account is selected after a refill, so confirm does nothing until the user picks one.
  list_->SelectItem(-1, false);
}

std::unique_ptr<kit::CControlUI> CQuickLogin::BuildItem(kit::CPaintManagerUI& manager, const AccDetailInfo& account) {
  std::unique_ptr<kit::CControlUI> item = manager.BuildControl(kItemSkin);
  if (!item) return nullptr;
  if (kit::CControlUI* head = item->FindSubControl("head")) {
    const std::string path = GetHeadImage(account);
    // The default image stands in while the download runs or when no image can be had.
    head->SetBkImage(path.empty() ? default_head_image_ : path);
  }
  kit::CControlUI* acc = item->FindSubControl("acc");
  // An account with uin 0 keeps the skin's own "acc" text.
  if (acc != nullptr && account.uin != 0) acc->SetText(std::to_string(account.uin));
  // The mark stays hidden until SelectItem shows it on the chosen item.
  if (kit::CControlUI* status = item->FindSubControl("status")) status->SetVisible(false);
  return item;
}

void CQuickLogin::SelectItem(int index) {
  // A negative index passes this check and the loop then hides every mark.
  if (list_ == nullptr || index >= list_->GetCount()) return;
  for (int i = 0; i < list_->GetCount(); ++i) {
    if (kit::CControlUI* status = list_->GetItemAt(i)->FindSubControl("status")) status->SetVisible(i == index);
  }
}

std::string CQuickLogin::GetSelectedUin() const {
  if (list_ == nullptr) return std::string();
  const int selected = list_->GetCurSel();
  // A selection of -1 or past the last item yields no uin.
  if (selected < 0 || selected >= list_->GetCount()) return std::string();
  const kit::CControlUI* acc = list_->GetItemAt(selected)->FindSubControl("acc");
  return acc != nullptr ? acc->GetText() : std::string();
}

void CQuickLogin::OnConfirm() {
  const std::string uin = GetSelectedUin();
  // With nothing selected the confirm click is ignored.
  if (uin.empty()) return;
  if (std::shared_ptr<ISubWndHost> host = host_.lock()) host->LoginWithUin(uin);
}

void CQuickLogin::OnSwitchAccount() {
  auto message = std::make_shared<i_service_switch_login_status>();
  message->status = kSwitchAccountStatus;
  // The request goes to the service bus rather than to the host.
  framework::call_service(message);
}

std::string CQuickLogin::GetHeadImage(const AccDetailInfo& account) {
  // The round trip through UTF-16 cuts the address at any NUL before it is checked and used.
  const std::string url = ThroughUtf16(account.head);
  if (url.empty()) return std::string();
  if (!IsHttpAddress(url)) {
    framework::LogPrintf(framework::kLogW, "", "[CQuickLogin::GetHeadImage]not fetched, address scheme:%s",
                         AddressSchemeForLog(url));
    return std::string();
  }
  const std::string path = HeadImageCachePath(url);
  if (path.empty()) return std::string();
  // An empty file, as a broken earlier write may leave, is removed and fetched again.
  if (framework::FileExists(path)) {
    if (HasContent(path)) return path;
    RemoveCacheFile(path);
  }
  // The empty return makes BuildItem show the default image; OnHeadImageDownloaded replaces it
  // later.
  StartHeadImageDownload(url, path, account.uin);
  return std::string();
}

void CQuickLogin::StartHeadImageDownload(const std::string& url, const std::string& path, uint64_t uin) {
  // The callback captures the raw this; lifetime_ is what keeps it from running after the panel is
  // destroyed.
  const int32_t id = http_util::download(
      url, path, kMaxHeadImageBytes, [this](const http_util::http_res& result) { OnHeadImageDownloaded(result); },
      lifetime_);
  // try_emplace keeps the first request if an id comes back twice.
  head_requests_.try_emplace(id, HeadImageRequest{id, uin, path});
}

void CQuickLogin::OnHeadImageDownloaded(const http_util::http_res& result) {
  const auto found = head_requests_.find(result.request_id);
  // A completion whose id was never recorded is ignored.
  if (found == head_requests_.end()) return;
  const HeadImageRequest request = found->second;
  if (!KeepDownloadedImage(result, request.path)) return;
  // Every account with the same uin gets the image, since one download serves them all.
  for (int32_t i = 0; i < accounts_.count; ++i) {
    if (accounts_.list[i].uin == request.uin) SetItemHeadImage(i, request.path);
  }
}

bool CQuickLogin::KeepDownloadedImage(const http_util::http_res& result, const std::string& path) {
  // Transfer success, HTTP 200 and a decodable file must all hold; a 404 page saved with error 0
  // is removed below.
  if (result.error == http_util::kHttpOk && result.http_code == kHttpStatusOk && IsUsableHeadImage(path)) {
    return true;
  }
  framework::LogPrintf(framework::kLogW, "",
                       "[CQuickLogin::OnHeadImageDownloaded]head image not kept, error:%d, status:%d", result.error,
                       result.http_code);
  // A failed transfer never reaches the final name (the runner writes a
  // temporary file and moves it there only on error 0), so whatever lies
  // there then belongs to another download of the same address.
  if (result.error == http_util::kHttpOk) RemoveCacheFile(path);
  return false;
}

void CQuickLogin::SetItemHeadImage(int index, const std::string& path) {
  // The index must lie within both the clamped account count and the list, which can be shorter
  // when items failed to build.
  if (index < 0 || index >= accounts_.count || list_ == nullptr || index >= list_->GetCount()) return;
  kit::CControlUI* item = list_->GetItemAt(index);
  const kit::CControlUI* acc = item->FindSubControl("acc");
  const uint64_t uin = accounts_.list[index].uin;
  if (acc == nullptr || uin == 0) return;
  // The item must still show this account's uin, so an image never lands on another account's item
  // after a skipped build shifted the indices.
  if (!platform::EqualsIgnoringAsciiCase(acc->GetText(), std::to_string(uin))) return;
  if (kit::CControlUI* head = item->FindSubControl("head")) head->SetBkImage(path);
}

}  // namespace app
