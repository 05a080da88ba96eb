#include "engine/staging_folder.h"

#include <cerrno>
#include <system_error>

#include "engine/file_list.h"
#include "engine/installed_record.h"
#include "engine/staging_names.h"
#include "engine/verified_record.h"

namespace engine {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;

std::string Reason(int error) { return std::generic_category().message(error); }

// The first name in `folder` that the engine never gives a staging file;
// empty when there is none.
std::string ForeignName(const platform::FolderHandle& folder) {
  const std::vector<std::string_view> records{kVerifiedRecordName, kInstalledRecordName};
  for (const std::string& name : folder.Names()) {
    if (!IsStagingFileName(name, records)) return name;
  }
  return {};
}

}  // namespace

bool StagingFolder::Open(const std::string& install_folder, std::string& why) {
  path_ = install_folder + "/" + kStagingFolderName;
  const platform::FolderHandle install = platform::FolderHandle::Open(install_folder, true);
  if (!install.valid()) {
    why = "install folder cannot be opened: " + install_folder + " (" + Reason(install.error()) + ")";
    return false;
  }
  folder_ = install.Child(kStagingFolderName, true, kPrivateFolderMode);
  if (!folder_.valid()) {
    why = "staging folder is not a folder of its own (a link or a file stands there) or cannot be made: " + path_ +
          " (" + Reason(folder_.error()) + ")";
    return false;
  }
  const platform::EntryFacts facts = folder_.Facts();
  if (!facts.own) {
    why = "staging folder belongs to another user: " + path_;
    folder_ = platform::FolderHandle();
    return false;
  }
  // Whatever else stands at the name, a folder of the player's own put there
  // between two runs for one, would be emptied with the staging folder: it
  // is left as it is.
  const std::string foreign = ForeignName(folder_);
  if (!foreign.empty()) {
    why = "staging folder holds what the engine never puts there (" + foreign + "), left as it is: " + path_;
    folder_ = platform::FolderHandle();
    return false;
  }
  // Made by an older run under a permissive umask, others could have placed
  // files in it; from now on no one else can.
  if (facts.mode != kPrivateFolderMode && !folder_.SetMode(kPrivateFolderMode)) {
    why = "staging folder cannot be made private: " + path_ + " (" + Reason(errno) + ")";
    folder_ = platform::FolderHandle();
    return false;
  }
  return true;
}

uint64_t StagingFolder::ContinuableLength(const std::string& name, platform::EntryFacts* facts) const {
  const platform::EntryFacts found = folder_.Facts(name);
  if (facts != nullptr) *facts = found;
  return found.OwnSingleFile() ? found.size : 0;
}

platform::OpenFile StagingFolder::OpenPartial(const std::string& name, bool continue_it) const {
  if (!continue_it) return platform::OpenFile(folder_.CreateNewFile(name, platform::kSharedFileMode));
  platform::EntryFacts facts;
  platform::OpenFile file(folder_.OpenOwnFile(name, platform::FolderHandle::Access::kAppend, &facts));
  if (file.valid() && (facts.mode & platform::kOthersWrite) != 0 &&
      !file.SetMode(facts.mode & ~platform::kOthersWrite)) {
    return platform::OpenFile();
  }
  return file;
}

platform::OpenFile StagingFolder::OpenComplete(const std::string& name, platform::EntryFacts& facts) const {
  return platform::OpenFile(folder_.OpenOwnFile(name, platform::FolderHandle::Access::kRead, &facts));
}

bool StagingFolder::Rename(const std::string& from, const std::string& to) const {
  return folder_.Rename(from, folder_, to);
}

bool StagingFolder::Remove(const std::string& name) const { return folder_.Remove(name); }

}  // namespace engine
