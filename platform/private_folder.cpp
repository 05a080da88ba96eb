#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsPrivateFolder(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & 07777) == 0700;
}

bool MakePrivateFolder(const std::string& path) {
  mkdir(path.c_str(), 0700);  // the umask can only take bits away from 0700
  return IsPrivateFolder(path);
}

}  // namespace platform
