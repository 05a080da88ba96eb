#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/folder_handle.h"
#include "platform/open_file.h"

// The engine's staging folder inside the install folder (kStagingFolderName),
// held open for a whole session: every file in it is reached through the
// open folder, never through a link someone placed there, and only a file of
// the user's own with no second name is ever continued or moved into place.
namespace engine {

class StagingFolder {
 public:
  // Opens the staging folder of `install_folder`, making both when missing.
  // A staging folder that is a link, not a folder, or another user's is not
  // used (false with `why`), nor one holding a name the engine never gives
  // (IsStagingFileName): it is neither made private nor emptied. The user's
  // own is made private to them (0700).
  bool Open(const std::string& install_folder, std::string& why);

  const std::string& path() const { return path_; }
  const platform::FolderHandle& folder() const { return folder_; }

  // The names in the folder now.
  std::vector<std::string> Names() const { return folder_.Names(); }
  // The bytes of the partial file `name` when it can be continued (its facts
  // in `facts`); 0 when it is missing or cannot be (it is then started afresh).
  uint64_t ContinuableLength(const std::string& name, platform::EntryFacts* facts = nullptr) const;
  // `name` open for appending: continued at its end when `continue_it`,
  // otherwise a new empty file in its place. Invalid with errno when neither can be.
  platform::OpenFile OpenPartial(const std::string& name, bool continue_it) const;
  // `name` open for reading when it is a file that may be moved into place,
  // with its facts; invalid otherwise.
  platform::OpenFile OpenComplete(const std::string& name, platform::EntryFacts& facts) const;
  bool Rename(const std::string& from, const std::string& to) const;
  bool Remove(const std::string& name) const;

 private:
  std::string path_;
  platform::FolderHandle folder_;
};

}  // namespace engine
