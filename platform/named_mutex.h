#pragma once

#include <memory>
#include <string>

// In place of a named mutex that the user's processes share: an advisory lock
// on the file "<name>.lock" in the user's runtime folder (UserRuntimeFolder
// below). The system drops the lock when its holder ends, however it ends, and
// programs started by the holder do not inherit it.
namespace platform {

class NamedMutex {
 public:
  enum class Outcome {
    kOwned,          // this process now holds the mutex
    kAlreadyExists,  // another process holds it
    kFailed,         // no lock could be made (folder or file not usable)
  };

  // Creates the mutex owned by this process. The object exists only for kOwned.
  static std::unique_ptr<NamedMutex> CreateOwned(const std::string& name, Outcome* outcome);

  // Releases and closes.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  explicit NamedMutex(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

// The folder that holds the lock files, created when missing:
// $XDG_RUNTIME_DIR when set; else "orbweld-downloader-<uid>" below /tmp, but
// only when that folder is private to the user (another user may have made it
// first, or put a link there, to hold our lock); else "orbweld-downloader" in
// the user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
std::string UserRuntimeFolder();
// The same with `shared_folder` in place of /tmp.
std::string UserRuntimeFolderBelow(const std::string& shared_folder);

}  // namespace platform
