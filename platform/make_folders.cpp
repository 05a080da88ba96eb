/*
 * Creates each parent prefix with mkdir at every '/' after the first character, ignoring failures,
 * then judges success by the final folder alone.
 */
#include "platform/make_folders.h"

#include <sys/stat.h>

namespace platform {

bool MakeFolders(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), mode);
  }
  if (mkdir(path.c_str(), mode) == 0) return true;
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
