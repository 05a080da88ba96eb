#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/ui/login/quick_login_records.h"
#include "app/ui/login/sub_wnd.h"
#include "framework/bus/control_base.h"
#include "framework/http/http_res.h"
#include "framework/threading/lifetime_token.h"
#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/controls/list.h"

namespace app {

// The saved-account panel: one list item per account (built from
// "QLCListItem.xml") with its head image and uin; the user picks one and
// confirms it, and the host logs in with that uin. Head images are fetched
// over HTTP into the "dl" folder beside the executable and reused from there.
class CQuickLogin : public std::enable_shared_from_this<CQuickLogin>, public framework::control_base, public ISubWnd {
 public:
  static constexpr char kItemSkin[] = "QLCListItem.xml";

  CQuickLogin() = default;
  virtual ~CQuickLogin() = default;

  void Init(std::shared_ptr<ISubWndHost> host) override;
  // With `visible` set and a `param` (SaveAccInfoList JSON), the list is
  // built again from the accounts it holds.
  void Show(bool visible, const std::string& param) override;
  void Notify(kit::Notification& notification) override;

  void FillAccountList();
  // Shows the "status" mark of item `index` alone; below 0, on none. An index
  // beyond the items changes nothing.
  void SelectItem(int index);
  // The "acc" text of the selected item; empty without one.
  std::string GetSelectedUin() const;
  void OnConfirm();
  void OnSwitchAccount();

  // The cached head image of the account, or empty while it is still to come
  // (a download is then started) or cannot be had.
  std::string GetHeadImage(const AccDetailInfo& account);
  void OnHeadImageDownloaded(const korlan_vexa::http_util::http_res& result);
  void SetItemHeadImage(int index, const std::string& path);

  const SaveAccInfoList& accounts() const { return accounts_; }
  const std::map<int32_t, HeadImageRequest>& head_image_requests() const { return head_requests_; }

 private:
  void ReadAccounts(const std::string& param);
  std::unique_ptr<kit::CControlUI> BuildItem(kit::CPaintManagerUI& manager, const AccDetailInfo& account);
  // Starts the download of `url` into `path`; its completion reaches this
  // panel only while the panel exists.
  void StartHeadImageDownload(const std::string& url, const std::string& path, uint64_t uin);
  // True when the finished download left a usable image at `path`; anything
  // else it left there (an error page, an empty body, bytes of no image) is
  // removed.
  static bool KeepDownloadedImage(const korlan_vexa::http_util::http_res& result, const std::string& path);

  std::weak_ptr<ISubWndHost> host_;
  SaveAccInfoList accounts_;
  kit::CContainerUI* container_ = nullptr;    // "QuickLoginCtn"
  kit::CListExUI* list_ = nullptr;            // "QLCList"
  kit::CButtonUI* switch_button_ = nullptr;   // "QLCSwitchNor"
  kit::CButtonUI* confirm_button_ = nullptr;  // "QLCConfirm"
  std::map<int32_t, HeadImageRequest> head_requests_;
  std::string default_head_image_ = "default_head.png";
  // Head-image completions that come back after the panel is gone are dropped.
  framework::LifetimeToken lifetime_;  // last member: it goes first
};

}  // namespace app
