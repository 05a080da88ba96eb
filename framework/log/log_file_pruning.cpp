#include "framework/log/log_file_pruning.h"

#include <algorithm>
#include <string_view>

#include "framework/text/text_units.h"
#include "platform/exclusive_file.h"

namespace framework {

namespace log_file {
namespace {

constexpr size_t kPathUnits = 260;
constexpr std::string_view kLogExtension = ".log";

// The folder search pattern "<name>*.log": the name is a prefix, the
// extension a suffix, and the star may match nothing.
bool MatchesLogPattern(std::string_view entry, std::string_view module_name) {
  return entry.size() >= module_name.size() + kLogExtension.size() && entry.starts_with(module_name) &&
         entry.ends_with(kLogExtension);
}

}  // namespace

std::vector<std::string> SelectOldLogFiles(const std::vector<platform::DirectoryEntry>& found) {
  std::vector<const platform::DirectoryEntry*> oldest_first;
  for (const platform::DirectoryEntry& entry : found) {
    if (entry.is_folder) continue;
    // Before every listed file created at the same time or later.
    auto position = std::find_if(oldest_first.begin(), oldest_first.end(), [&](const platform::DirectoryEntry* listed) {
      return listed->creation_time >= entry.creation_time;
    });
    oldest_first.insert(position, &entry);
    if (oldest_first.size() == kMaxListedLogFiles) break;
  }
  std::vector<std::string> names;
  if (oldest_first.size() <= kKeptOldLogFiles) return names;
  for (size_t i = 0; i < oldest_first.size() - kKeptOldLogFiles; ++i) names.push_back(oldest_first[i]->name);
  return names;
}

void RemoveOldLogFiles(const std::string& log_folder, const std::string& module_name_part) {
  // The search pattern has always been measured as the folder, the name part
  // with its separator and "*.log", although the separator is not needed.
  if (CountUtf16Units(log_folder) + CountUtf16Units(module_name_part) + std::string_view("*.log").size() >=
      kPathUnits) {
    return;
  }
  std::string_view module_name = module_name_part;
  if (module_name.starts_with('/')) module_name.remove_prefix(1);

  std::vector<platform::DirectoryEntry> found;
  for (platform::DirectoryEntry& entry : platform::ListDirectory(log_folder)) {
    if (MatchesLogPattern(entry.name, module_name)) found.push_back(std::move(entry));
  }
  for (const std::string& name : SelectOldLogFiles(found)) {
    std::string path = log_folder + name;
    if (CountUtf16Units(path) >= kPathUnits) continue;
    platform::DeleteFileUnlessLocked(path);
  }
}

}  // namespace log_file

}  // namespace framework
