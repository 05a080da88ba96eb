#include "app/services/cfg_mgr.h"

#include <cstdint>
#include <string_view>

#include <json/value.h>

#include "app/services/repo_answer.h"
#include "app/wrenly_manager.h"
#include "engine/repository_answer_limit.h"
#include "framework/http/http_util.h"
#include "framework/log/logger.h"
#include "framework/path/key_file_name.h"
#include "platform/free_memory.h"

namespace app {

namespace {
const framework::Logger g_cfg_log("CfgMgr");
constexpr char kNeedLoginKey[] = "Quilldrop\\LoginParam\\NeedLogin";
constexpr char kExeNameKey[] = "Quilldrop\\GameParam\\ExeName";
constexpr char kDefaultExeName[] = "launcher.exe";
// More than a log line can hold of any text: every UTF-16 unit takes at
// least one byte of UTF-8.
constexpr size_t kLoggedBodyBytes = 16 * 1024;

// Copies a record the way messages are copied: through its JSON form, so the
// target keeps its own name and sequence number.
void CopyRecord(const RepoInfo& from, RepoInfo& to) {
  Json::Value value;
  from.to_json(value);
  to.from_json(value);
}
}  // namespace

CCfgMgr::CCfgMgr(std::weak_ptr<WrenlyManager> manager) : manager_(std::move(manager)) {
  register_typed_service<i_service_get_repo_info>(
      [this](std::shared_ptr<i_service_get_repo_info> request) { FillRepoInfo(std::move(request)); });
}

std::shared_ptr<i_service_get_wrenly_game_info> CCfgMgr::GameInfo() const {
  auto info = std::make_shared<i_service_get_wrenly_game_info>();
  framework::call_service(info);
  return info;
}

void CCfgMgr::Start() {
  const auto info = GameInfo();
  game_id_text_ = std::to_string(info->game_id);
  pack_need_login_ = info->need_login_pack_cfg > 0;
  bool need_login = pack_need_login_;
  if (std::shared_ptr<WrenlyManager> manager = manager_.lock()) {
    repo_url_ = manager->repo_uri_;
    const int configured = manager->local_encry_config_.GetInt(kNeedLoginKey, -1);
    if (configured != -1) need_login = configured > 0;
  }
  need_login_ = need_login;
  RequestRepoInfo();
}

void CCfgMgr::RequestRepoInfo() {
  const auto info = GameInfo();
  repo_req_data request;
  request.game_id = info->game_id;
  request.branch_id = info->branch_id;
  request.target_branch_id = info->branch_id;
  request.need_launcher = 1;
  std::string body;
  request.to_string(body);
  const uint64_t number = ++requests_sent_;
  outstanding_.insert(number);
  // The address the engine asks too, and no larger an answer than it takes.
  const int32_t id = korlan_vexa::http_util::post_json(
      repo_url_, body, engine::kMaxRepositoryAnswerBytes,
      [this, number](const korlan_vexa::http_util::http_res& result) {
        OnRequstRepoInfo(result);
        Settle(number);
      },
      lifetime_);
  if (id == 0) {
    // The runner drops a refused request without calling its completion.
    g_cfg_log.LogE("[CCfgMgr::RequestRepoInfo]request refused[%s]", repo_url_);
    Settle(number);
  }
}

void CCfgMgr::WhenRequestsSettled(std::function<void()> settled, const framework::LifetimeToken& owner) {
  if (outstanding_.empty()) {
    settled();
    return;
  }
  waiters_.push_back({requests_sent_, owner.Watch(), std::move(settled)});
}

void CCfgMgr::Settle(uint64_t request) {
  outstanding_.erase(request);
  const uint64_t oldest = outstanding_.empty() ? UINT64_MAX : *outstanding_.begin();
  std::vector<Waiter> ready;
  for (auto waiter = waiters_.begin(); waiter != waiters_.end();) {
    if (waiter->last_request < oldest) {
      ready.push_back(std::move(*waiter));
      waiter = waiters_.erase(waiter);
    } else {
      ++waiter;
    }
  }
  // A waiter may send a request or wait again; the list is no longer walked.
  for (Waiter& waiter : ready) {
    if (waiter.owner.Alive()) waiter.settled();
  }
}

void CCfgMgr::OnRequstRepoInfo(const korlan_vexa::http_util::http_res& result) {
  // The log line keeps only its first 2,047 UTF-16 units: a longer body
  // (10,000 files make 2.5 MB) is cut before it is formatted and converted.
  g_cfg_log.LogE("CCfgMgr::OnRequstRepoInfo res=%s", std::string_view(result.body).substr(0, kLoggedBodyBytes));
  auto respond = std::make_shared<i_broadcast_version_info_respond>();
  const RepoAnswer answer = ReadRepoAnswer(result.body, [this] { return GameInfo()->is_for_launcher; });
  // The answer's trees are gone: their pages go back to the system rather
  // than stay with the process while the engine fetches the game.
  platform::ReturnFreeMemory();
  switch (answer.outcome) {
    case RepoAnswer::Outcome::kRefused:
      respond->ret = answer.ret;
      break;
    case RepoAnswer::Outcome::kIncomplete:
      return;
    case RepoAnswer::Outcome::kGood:
      TakeGoodAnswer(answer, *respond);
      break;
  }
  framework::broadcast(respond);
}

void CCfgMgr::TakeGoodAnswer(const RepoAnswer& answer, i_broadcast_version_info_respond& respond) {
  if (answer.key_file_path) {
    const std::string name = CheckedKeyFileName(*answer.key_file_path);
    if (std::shared_ptr<WrenlyManager> manager = manager_.lock()) manager->SetKeyFileName(name);
    respond.key_file_path = name;
  }
  repo_cache_.game_id = answer.game_id;
  repo_cache_.branch_id = answer.branch_id;
  repo_cache_.version_id = answer.version_id;
  repo_cache_.total_size = answer.total_size;
  repo_cache_.total_uncompress_size = answer.total_uncompress_size;
  auto update = std::make_shared<i_broadcast_repo_info_update>();
  CopyRecord(repo_cache_, update->repo_info);
  framework::broadcast(update);
}

std::string CCfgMgr::CheckedKeyFileName(const std::string& path) const {
  std::string checked;
  if (framework::CheckKeyFileName(path, checked)) return checked;
  std::string configured = kDefaultExeName;
  if (std::shared_ptr<WrenlyManager> manager = manager_.lock()) {
    configured = manager->config_.GetString(kExeNameKey, kDefaultExeName);
  }
  g_cfg_log.LogE("[CCfgMgr::OnRequstRepoInfo]key file name refused, using the configured one[%s][%s]", path,
                 configured);
  return configured;
}

void CCfgMgr::FillRepoInfo(std::shared_ptr<i_service_get_repo_info> request) {
  if (!request) return;
  if (repo_cache_.game_id == 0) {
    const auto info = GameInfo();
    repo_cache_.game_id = info->game_id;
    repo_cache_.branch_id = info->branch_id;
    repo_cache_.promote_id = info->promote_id;
    repo_cache_.total_size = info->wrenly_need_size;
  }
  CopyRecord(repo_cache_, request->repo_info);
}

}  // namespace app
