/*
 * Provides a cross-process mutex held as an exclusive flock on a per-user file named after the
 * mutex. CreateOwned opens or creates that file in the user's runtime folder and takes the lock
 * without blocking. The lock lasts as long as the descriptor, which the destructor closes. The
 * folder is XDG_RUNTIME_DIR when that is absolute; otherwise it is a per-uid folder below /tmp
 * made by MakePrivateFolder, and failing that a folder in the user's cache.
 */
#include "platform/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/private_folder.h"

namespace platform {

namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = FromEnvironment("HOME");
  if (!home.empty()) return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  // Falls back to the password entry of the effective user when HOME is unset or empty; the result
  // is empty if both fail.
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return {};
  return found->pw_dir != nullptr ? found->pw_dir : "";
}

// The user's own cache folder, which no other user can have prepared.
std::string CacheFolder() {
  std::string cache = FromEnvironment("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored, as is an empty one.
  if (cache.empty() || cache[0] != '/') {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    cache = home + "/.cache";
  }
  std::error_code ignored;
  std::filesystem::create_directories(cache, ignored);
  const std::string folder = cache + "/orbweld-downloader";
  mkdir(folder.c_str(), 0700);
  return folder;
}

}  // namespace

std::string UserRuntimeFolder() { return UserRuntimeFolderBelow("/tmp"); }

std::string UserRuntimeFolderBelow(const std::string& shared_folder) {
  const std::string runtime = FromEnvironment("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime[0] == '/') return runtime;
  const std::string folder = shared_folder + "/orbweld-downloader-" + std::to_string(getuid());
  return MakePrivateFolder(folder) ? folder : CacheFolder();
}

std::unique_ptr<NamedMutex> NamedMutex::CreateOwned(const std::string& name, Outcome* outcome) {
  *outcome = Outcome::kFailed;
  const std::string path = UserRuntimeFolder() + "/" + name + ".lock";
  // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CLOEXEC keeps the descriptor out of
  // programs started with exec.
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    return nullptr;
  }
  int result;
  do {
    // Retried while a signal interrupts the call, so EINTR never reads as a failure.
    result = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    *outcome = errno == EWOULDBLOCK ? Outcome::kAlreadyExists : Outcome::kFailed;
    close(descriptor);
    return nullptr;
  }
  *outcome = Outcome::kOwned;
  return std::unique_ptr<NamedMutex>(new NamedMutex(descriptor));
}

NamedMutex::~NamedMutex() { close(descriptor_); }

}  // namespace platform
