#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/services/repo_messages.h"
#include "framework/bus/control_base.h"
#include "framework/http/http_res.h"
#include "framework/threading/lifetime_token.h"

namespace app {

class WrenlyManager;
struct RepoAnswer;

// The link to the repository service: asks which version the download fetches,
// how large it is and where the game's key file lies; keeps the repository
// record and serves it on the bus ("i_service_get_repo_info"); broadcasts
// every answer. Lives on the UI thread.
class CCfgMgr : public framework::control_base {
 public:
  explicit CCfgMgr(std::weak_ptr<WrenlyManager> manager);
  ~CCfgMgr() override = default;
  CCfgMgr(const CCfgMgr&) = delete;
  CCfgMgr& operator=(const CCfgMgr&) = delete;

  // Once, after the manager has read its configuration: settles the login
  // requirement and sends the first request.
  virtual void Start();
  // Sends one repository request; several may be in flight.
  void RequestRepoInfo();
  void OnRequstRepoInfo(const korlan_vexa::http_util::http_res& result);
  void FillRepoInfo(std::shared_ptr<i_service_get_repo_info> request);

  // Calls `settled` once every request sent before this call has ended, after
  // its answer has been taken: answered (whatever the answer, also one that
  // broadcasts nothing), failed or refused by the runner. Requests sent later
  // are not waited for. At once, inside this call, when none is outstanding;
  // never when `owner` is gone by then. The runner's time-outs bound the wait.
  void WhenRequestsSettled(std::function<void()> settled, const framework::LifetimeToken& owner);
  bool HasOutstandingRequests() const { return !outstanding_.empty(); }

 private:
  std::shared_ptr<i_service_get_wrenly_game_info> GameInfo() const;
  void TakeGoodAnswer(const RepoAnswer& answer, i_broadcast_version_info_respond& respond);
  // The key file name to hand on: the answer's when the key-file check takes
  // it, otherwise the configured executable name.
  std::string CheckedKeyFileName(const std::string& path) const;
  // The request numbered `request` has ended: calls the waiters it held up.
  void Settle(uint64_t request);

  struct Waiter {
    uint64_t last_request;  // the newest request it waits for
    framework::LifetimeWatch owner;
    std::function<void()> settled;
  };

  std::weak_ptr<WrenlyManager> manager_;
  bool need_login_ = false;
  std::string game_id_text_;
  bool pack_need_login_ = false;
  RepoInfo repo_cache_;
  std::string repo_url_;
  uint64_t requests_sent_ = 0;
  std::set<uint64_t> outstanding_;
  std::vector<Waiter> waiters_;
  framework::LifetimeToken lifetime_;  // last member: completions check it first
};

}  // namespace app
