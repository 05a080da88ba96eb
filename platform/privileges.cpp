/*
 * Answers privilege queries from a process-wide table, guarded by g_mutex, that tests can change.
 * A name listed in the comma-separated environment variable is refused before the table is
 * consulted.
 */
#include "platform/privileges.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

// A child process started by a test inherits a denial through this variable.
constexpr const char* kDeniedVariable = "ORBWELD_DENIED_PRIVILEGES";

std::mutex g_mutex;

std::map<std::string, bool, std::less<>>& Table() {
  // std::less<> lets find take a string_view without building a std::string.
  static std::map<std::string, bool, std::less<>> table{{"SeCreateGlobalPrivilege", true}};
  return table;
}

bool DeniedByEnvironment(std::string_view name) {
  const char* denied = std::getenv(kDeniedVariable);
  if (denied == nullptr) return false;
  std::string_view list(denied);
  // Entries must equal the name exactly: for "A,B" the loop compares "A", drops "A,", then
  // compares "B" and stops at the missing comma.
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

bool EnableProcessPrivilege(std::string_view name) {
  if (DeniedByEnvironment(name)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto found = Table().find(name);
  return found != Table().end() && found->second;
}

void SetPrivilegeHeldForTesting(std::string_view name, bool held) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Table()[std::string(name)] = held;
}

}  // namespace platform
