#include "platform/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string UserRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return runtime;
  }
  std::string folder = "/tmp/orbweld-downloader-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  return folder;
}

std::unique_ptr<NamedMutex> NamedMutex::CreateOwned(const std::string& name, Outcome* outcome) {
  *outcome = Outcome::kFailed;
  const std::string path = UserRuntimeFolder() + "/" + name + ".lock";
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    return nullptr;
  }
  int result;
  do {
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
