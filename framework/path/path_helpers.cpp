/*
 * Resolves, splits and joins '/'-separated paths and creates folders, mostly through the POSIX
 * stat, access and mkdir calls. A relative input becomes absolute by being joined to the
 * executable's folder in GetAbsolutePath. GetParentDir, FileExists and the folder creators build
 * on that result, while CreateFolders alone takes paths as given. GetExeDir and GetModulePath keep
 * process-wide cached values, the latter behind a mutex.
 */
#include "framework/path/path_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "framework/text/fixed_buffers.h"
#include "framework/text/text_units.h"
#include "platform/executable_path.h"
#include "platform/file_version.h"

namespace framework {

namespace {

// One unit below the fixed buffer's size; Fits compares CountUtf16Units of a path against it.
constexpr size_t kMaxPathUnits = kFixedBufferUnits - 1;
constexpr const char* kInvalidFileNameCharacters = "<>\"|*?";
// The umask applies, and others never get write access: a folder the program
// makes (the install folder among them) is never open to every user.
constexpr mode_t kFolderMode = 0775;

bool Fits(const std::string& path) { return CountUtf16Units(path) <= kMaxPathUnits; }

// F_OK tests existence only, so a file, a folder or any other kind of entry counts.
bool Exists(const std::string& absolute_path) { return access(absolute_path.c_str(), F_OK) == 0; }

bool IsFolder(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as a folder; any stat failure reads
  // as not a folder.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

const std::string& GetExeDir() {
  // Initialised once on first call, and function-local static initialisation is thread-safe; later
  // calls return the same string.
  static const std::string folder = platform::ExecutableDir();
  return folder;
}

std::string GetModulePath() {
  static std::mutex mutex;
  static std::string cached;
  std::lock_guard<std::mutex> lock(mutex);
  // An empty answer is not cached, so the next call asks the platform again.
  if (cached.empty()) cached = platform::ExecutablePath();
  return cached;
}

std::string GetModuleFileNamePart() {
  std::string path = platform::ExecutablePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // The substring keeps the slash: '/opt/app/run' gives '/run'.
  return path.substr(slash);
}

bool GetAbsolutePath(const char* source, std::string& destination) {
  if (source == nullptr) return false;
  if (source[0] == '/') return SafeWcsCopy(destination, source);
  // A relative source, the empty one included, is joined with a '/', so '' gives the executable's
  // folder plus '/'; the length check runs before destination changes.
  std::string joined = GetExeDir() + "/" + source;
  if (!Fits(joined)) return false;
  destination = std::move(joined);
  return true;
}

bool GetParentDir(const char* path, std::string& destination) {
  std::string absolute;
  if (!GetAbsolutePath(path, absolute)) return false;
  size_t slash = absolute.rfind('/');
  if (slash == std::string::npos) return false;
  // Example: '/a/b' gives '/a', and '/a' gives '/'.
  destination = slash == 0 ? "/" : absolute.substr(0, slash);
  return true;
}

bool FileExists(const std::string& path) {
  std::string absolute;
  return GetAbsolutePath(path.c_str(), absolute) && Exists(absolute);
}

bool PathExists(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  return FileExists(path);
}

bool CreateDirRecursive(const std::string& path) {
  // The recursion stops at the first ancestor that already exists.
  if (FileExists(path)) return true;
  std::string absolute;
  if (!GetAbsolutePath(path.c_str(), absolute)) return false;
  std::string parent;
  // When no parent can be formed, the empty path is used; it names the executable's folder, which
  // FileExists reports as present, so the recursion ends there.
  if (!GetParentDir(absolute.c_str(), parent)) parent.clear();
  if (!CreateDirRecursive(parent)) return false;
  // Every parent is made before the folder itself, so each mkdir creates a single level.
  return mkdir(absolute.c_str(), kFolderMode) == 0;
}

bool CreateDirForPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  // The character check runs before any path is resolved, so a refused name creates nothing.
  if (std::strpbrk(path, kInvalidFileNameCharacters) != nullptr) return false;
  std::string parent;
  if (!GetParentDir(path, parent)) return false;
  return CreateDirRecursive(parent);
}

bool ReplaceFileName(const char* path, const char* name, std::string& destination) {
  if (path == nullptr || name == nullptr) return false;
  std::string text(path);
  size_t slash = text.rfind('/');
  // '/a/b.txt' with 'c' gives '/a/c'; without any '/', 'b.txt' with 'c' gives 'b.txt/c', treating
  // the whole path as a folder.
  if (slash == std::string::npos) {
    destination = text + "/" + name;
  } else {
    destination = text.substr(0, slash + 1) + name;
  }
  return true;
}

std::string GetExeFolder() { return platform::ExecutableDir(); }

bool GetModuleDir(std::string& folder) {
  std::string path = GetModulePath();
  size_t slash = path.rfind('/');
  // A module right below the root, such as '/prog', would give an empty folder and is refused.
  if (slash == std::string::npos || slash == 0) return false;
  folder = path.substr(0, slash);
  return true;
}

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  // Examples: 'a/' and '/b' drop one slash to give 'a/b'; 'a' and 'b' get one inserted; 'a' and an
  // empty b give 'a/'.
  bool a_ends = a.back() == '/';
  bool b_starts = !b.empty() && b.front() == '/';
  if (a_ends && b_starts) return a.substr(0, a.size() - 1) + b;
  if (a_ends || b_starts) return a + b;
  return a + "/" + b;
}

std::string TrimTrailingSlashes(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  // A path of slashes only, such as '/' or '//', becomes empty; '/x//' becomes '/x'.
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

void CreateFolders(const std::string& path) {
  // The search starts at index 1 so an absolute path's leading '/' yields no empty folder name;
  // '/a/b/f' creates '/a' then '/a/b'.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (!IsFolder(folder)) mkdir(folder.c_str(), kFolderMode);
  }
}

bool GetFileSize64(const std::string& path, uint64_t& size) {
  struct stat info {};
  // A folder is refused even though stat succeeds on it.
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool GetFileVersion(const std::string& path, uint16_t& major, uint16_t& minor, uint16_t& build,
                    uint16_t& revision) {
  // The length check runs before the platform reader is called.
  if (!Fits(path)) return false;
  platform::FileVersion version;
  if (!platform::ReadFileVersion(path, &version)) return false;
  major = version.major;
  minor = version.minor;
  build = version.build;
  revision = version.revision;
  return true;
}

}  // namespace framework
