/*
 * Takes a promote id out of the parent process's executable name and leaves it in a file for
 * another program to read. PromoteIdFromName strips the last extension and searches what remains
 * with a configured regular expression. GetPromoteID feeds it the parent's name and the manager's
 * ua_reg_exp_. WritePromoteId puts the id into a file under intl_ua/<game id> in the user data
 * folder, creating that folder through CreateDirWithEveryoneAccess when it is missing. Every
 * failure is logged through one shared logger and comes back as an empty string or false.
 */
#include "app/services/promote_id.h"

#include <cerrno>
#include <regex>

#include "app/stages/stage_select_dir.h"
#include "app/wrenly_manager.h"
#include "framework/log/logger.h"
#include "framework/path/path_helpers.h"
#include "platform/disk_space.h"
#include "platform/known_folders.h"
#include "platform/parent_process.h"
#include "platform/replace_file.h"

namespace app {

namespace {
const framework::Logger g_promote_log("WrenlyManager");
}

std::string PromoteIdFromName(const std::string& process_name, const std::string& expression) {
  std::string name = process_name;
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "Game_AB12.setup.exe" is searched as "Game_AB12.setup".
  if (dot != std::string::npos) name.erase(dot);
  g_promote_log.LogE("[WrenlyManager][GetPromoteID] process_name=%s", name);
  // A name such as ".exe" leaves nothing to search.
  if (name.empty()) return std::string();
  try {
    const std::regex pattern(expression, std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    // A size below 2 means the expression has no capture group; a group that took no part in the
    // match becomes empty on the next line.
    if (!std::regex_search(name, match, pattern) || match.size() < 2) return std::string();
    // For example, the expression "_(\w+)$" on "Setup_AB12" gives "AB12".
    const std::string promote_id = match[1].matched ? match[1].str() : std::string();
    g_promote_log.LogE("[WrenlyManager][GetPromoteID] promote_id=%s", promote_id);
    return promote_id;
  } catch (const std::exception&) {
    // An expression that does not compile, or a search the library gives up.
    return std::string();
  }
}

std::string GetPromoteID(WrenlyManager& manager) {
  return PromoteIdFromName(platform::ParentProcessName(), manager.ua_reg_exp_);
}

bool WritePromoteId(const std::string& promote_id, const std::string& intl_game_id) {
  if (promote_id.find('/') != std::string::npos) {
    // The id comes from another program's name: it names one file, never a path.
    g_promote_log.LogE("[WrenlyManager][WritePromoteId] promote_id=%s holds a path separator, not written",
                       promote_id);
    return false;
  }
  const std::string data_folder = platform::UserDataFolder();
  if (data_folder.empty()) {
    g_promote_log.LogE("[WrenlyManager][WritePromoteId] get ProgramData path failed! error=%d", ENOENT);
    return false;
  }
  const std::string folder = framework::JoinPath(framework::JoinPath(data_folder, "intl_ua"), intl_game_id);
  // An existing folder is used as it is; only a missing one is created.
  if (!platform::IsFolder(folder) && !CreateDirWithEveryoneAccess(folder)) {
    g_promote_log.LogE("[WrenlyManager][WritePromoteId] get create dir=%s failed! error=%d", folder, errno);
    return false;
  }
  // The id is both the file name and its whole content, so "AB12" gives "AB12.pallix.intl" holding
  // the bytes "AB12"; a second write replaces the file.
  if (!platform::ReplaceFileContent(framework::JoinPath(folder, promote_id + ".pallix.intl"), promote_id)) {
    g_promote_log.LogE("[WrenlyManager][WritePromoteId] write promote_id=%s len=%d failed!", promote_id, 0);
    return false;
  }
  return true;
}

}  // namespace app
