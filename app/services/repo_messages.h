/*
 * Message types about the game's repository record: the record itself, the two broadcasts that
 * follow a repository answer, the request body and two service queries. Each passes its own type
 * name to reflected_message and lists in fields() a text name for each member, equal to the
 * member's own name, under which the framework handles it. RepoInfo is held by value inside the
 * update broadcast and the record query, so its field list nests inside theirs. The members of
 * RepoInfo and of the respond broadcast mirror those that RepoAnswer reads from the service's
 * answer.
 */
#pragma once

#include <cstdint>
#include <string>

#include "framework/reflection/reflected_message.h"

namespace app {

// The repository record of the game.
struct RepoInfo : framework::reflected_message<RepoInfo> {
  // The text given to the base matches the struct's name, as it does in each message here.
  RepoInfo() : reflected_message("RepoInfo") {}
  uint64_t game_id = 0;
  int32_t branch_id = 0;
  uint64_t total_size = 0;
  uint64_t total_uncompress_size = 0;
  std::string version_id;
  // Not among RepoAnswer's members; for reports QuilldropQos takes this record's promote id first
  // and the game information's only when this one is missing.
  std::string promote_id;
  static constexpr auto fields() {
    // Lists every member in declaration order, one name for each.
    return framework::field_list(framework::field("game_id", &RepoInfo::game_id), framework::field("branch_id", &RepoInfo::branch_id),
                      framework::field("total_size", &RepoInfo::total_size),
                      framework::field("total_uncompress_size", &RepoInfo::total_uncompress_size),
                      framework::field("version_id", &RepoInfo::version_id), framework::field("promote_id", &RepoInfo::promote_id));
  }
};

// Broadcast after a good repository answer.
struct i_broadcast_repo_info_update : framework::reflected_message<i_broadcast_repo_info_update> {
  i_broadcast_repo_info_update() : reflected_message("i_broadcast_repo_info_update") {}
  RepoInfo repo_info;
  static constexpr auto fields() { return framework::field_list(framework::field("repo_info", &i_broadcast_repo_info_update::repo_info)); }
};

// Broadcast after every repository answer: its error code and key file.
struct i_broadcast_version_info_respond : framework::reflected_message<i_broadcast_version_info_respond> {
  i_broadcast_version_info_respond() : reflected_message("i_broadcast_version_info_respond") {}
  // RepoAnswer reads a missing or unfitting error code as 0 too, so 0 alone does not prove that
  // the answer was good.
  int32_t ret = 0;
  // RepoAnswer keeps the path as the answer gives it, unchecked.
  std::string key_file_path;
  static constexpr auto fields() {
    using T = i_broadcast_version_info_respond;
    return framework::field_list(framework::field("ret", &T::ret), framework::field("key_file_path", &T::key_file_path));
  }
};

// The body of the repository request; it never travels on the bus.
struct repo_req_data : framework::reflected_message<repo_req_data> {
  repo_req_data() : reflected_message("repo_req_data") {}
  // Each member goes into the request body under the name listed below.
  uint64_t game_id = 0;
  int32_t branch_id = 0;
  int32_t target_branch_id = 0;
  uint64_t vexa_id = 0;
  int32_t zone_id = 0;
  int32_t loomi_uin = 0;
  // A flag held as a 32-bit number rather than bool, in the same way as is_for_launcher in the
  // game information.
  int32_t need_launcher = 0;
  int32_t region_id = 0;
  std::string client_package_version_id;
  std::string target_package_version_id;
  static constexpr auto fields() {
    using T = repo_req_data;
    return framework::field_list(
        framework::field("game_id", &T::game_id), framework::field("branch_id", &T::branch_id),
        framework::field("target_branch_id", &T::target_branch_id), framework::field("vexa_id", &T::vexa_id),
        framework::field("zone_id", &T::zone_id), framework::field("loomi_uin", &T::loomi_uin),
        framework::field("need_launcher", &T::need_launcher), framework::field("region_id", &T::region_id),
        framework::field("client_package_version_id", &T::client_package_version_id),
        framework::field("target_package_version_id", &T::target_package_version_id));
  }
};

// The current repository record, served by the repository service; the
// reply is in `repo_info` (all zero before the first good answer).
struct i_service_get_repo_info : framework::reflected_message<i_service_get_repo_info> {
  i_service_get_repo_info() : reflected_message("i_service_get_repo_info") {}
  RepoInfo repo_info;
  static constexpr auto fields() {
    return framework::field_list(framework::field("repo_info", &i_service_get_repo_info::repo_info));
  }
};

// The game's identity as configured; served by the manager.
struct i_service_get_wrenly_game_info : framework::reflected_message<i_service_get_wrenly_game_info> {
  i_service_get_wrenly_game_info() : reflected_message("i_service_get_wrenly_game_info") {}
  uint64_t game_id = 0;
  int32_t branch_id = 0;
  // A 32-bit number here, while RepoInfo's version_id is text.
  int32_t version_id = 0;
  int32_t need_login_pack_cfg = 0;
  // Read as a flag: RepoAnswer's key-file choice is driven by a 32-bit value where anything but 0
  // means the launcher case.
  int32_t is_for_launcher = 0;
  uint64_t wrenly_need_size = 0;
  // The fallback promote id for reports when the repository record carries none.
  std::string promote_id;
  static constexpr auto fields() {
    using T = i_service_get_wrenly_game_info;
    return framework::field_list(framework::field("game_id", &T::game_id), framework::field("branch_id", &T::branch_id),
                      framework::field("version_id", &T::version_id), framework::field("need_login_pack_cfg", &T::need_login_pack_cfg),
                      framework::field("is_for_launcher", &T::is_for_launcher), framework::field("wrenly_need_size", &T::wrenly_need_size),
                      framework::field("promote_id", &T::promote_id));
  }
};

}  // namespace app
