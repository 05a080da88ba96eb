/*
 * Deletes a folder tree depth first. It keeps going past errors and collects each failing path
 * with its error code instead of stopping.
 */
#include "app/folder_tree_removal.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void RemoveEntry(const fs::path& path, std::vector<FolderRemovalFailure>& failures) {
  std::error_code error;
  // symlink_status, so a link is removed itself and never followed into its target.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) {
    // An entry that is already gone, for example one removed concurrently, is not a failure.
    if (error != std::errc::no_such_file_or_directory) {
      failures.push_back({path.string(), error.value()});
    }
    return;
  }
  if (status.type() == fs::file_type::directory) {
    // Listed first and deleted afterwards: deleting while a listing is open
    // may skip entries.
    std::vector<fs::path> children;
    fs::directory_iterator it(path, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      children.push_back(it->path());
    }
    if (error) {
      failures.push_back({path.string(), error.value()});
    }
    for (const fs::path& child : children) {
      RemoveEntry(child, failures);
    }
  }
  // A directory is still tried after a listing or child failure. The resulting refusal to remove a
  // non-empty directory is recorded as its own failure.
  if (!fs::remove(path, error) && error && error != std::errc::no_such_file_or_directory) {
    failures.push_back({path.string(), error.value()});
  }
}

}  // namespace

std::vector<FolderRemovalFailure> RemoveFolderTree(const std::string& folder) {
  std::vector<FolderRemovalFailure> failures;
  if (!folder.empty()) {
    RemoveEntry(fs::path(folder), failures);
  }
  return failures;
}
