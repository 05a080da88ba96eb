#pragma once

#include <string>
#include <vector>

#include "platform/directory_listing.h"

namespace framework {

// Keeps the log folder from growing: before a process creates its log file,
// only the newest few of the earlier logs of the same executable remain.
namespace log_file {

constexpr size_t kKeptOldLogFiles = 8;
constexpr size_t kMaxListedLogFiles = 64;

// Of the log files found (in the order the folder search found them; folders
// are skipped), the names to delete: the oldest by creation time beyond the
// newest kKeptOldLogFiles. Only the first kMaxListedLogFiles files are
// considered; of two files created at the same time, the one found later
// counts as the older.
std::vector<std::string> SelectOldLogFiles(const std::vector<platform::DirectoryEntry>& found);

// Deletes the old log files of the executable whose file name part (a "/"
// and the file name) is `module_name_part`, from `log_folder` (ending in
// "/"). Files that another live process still writes are skipped.
void RemoveOldLogFiles(const std::string& log_folder, const std::string& module_name_part);

}  // namespace log_file

}  // namespace framework
