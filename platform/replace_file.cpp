/*
 * Gives a file new content so that a crash or a full disk leaves either the old bytes or the whole
 * new ones. ReplaceFileContent resolves a symbolic link, then checks what the target is: a folder
 * is refused and any other non-regular file is written in place. Before writing a regular file, it
 * removes temporaries left beside the target by writers that have ended. It then fills a new
 * "<target>.tmp.<pid>.<n>" file, gives it the old permission bits and flushes it. Finally it
 * renames that file over the target and flushes the folder. Each failure is recorded through Fail,
 * and the first failed step is the one reported.
 */
#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/write_all.h"

namespace platform {
namespace {

// Sits between the target's name and "<pid>.<counter>"; CreateTemporaryBeside builds names with it
// and TemporaryWriter recognises them by it.
constexpr std::string_view kTemporaryMarker = ".tmp.";

// Always returns false, so a call can be chained as `ok || Fail(...)`; the error is filled in only
// when the caller passed one.
bool Fail(ReplaceFileError* error, ReplaceFileError::Step step, int system_error) {
  if (error != nullptr) *error = ReplaceFileError{step, system_error};
  return false;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so opendir and open always get a
// usable folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is replaced by writing its target, as opening it would.
std::string ResolveLink(const std::string& path) {
  struct stat link_status;
  // A path that is not a link, or that lstat cannot read, is used as it stands.
  if (lstat(path.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode)) return path;
  char resolved[PATH_MAX];
  // realpath follows every link in a chain; when it fails, the link's own path is kept.
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

bool ParsePid(std::string_view digits, pid_t* pid) {
  const char* end = digits.data() + digits.size();
  // The whole text must be consumed and the pid must be positive: "12a", "0" and a number too
  // large for pid_t are refused.
  const auto [stop, error] = std::from_chars(digits.data(), end, *pid);
  return error == std::errc() && stop == end && *pid > 0;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's pid when `entry` is one of our temporary names for `target_name`.
bool TemporaryWriter(std::string_view entry, std::string_view target_name, pid_t* pid) {
  // For target "cfg" and entry "cfg.tmp.4321.7": the name and marker match, the rest is "4321.7",
  // the pid is 4321 and the counter "7" is all digits. "cfg.tmp." fails the size check, and
  // "cfg.tmp.4321" has no second dot.
  if (entry.size() <= target_name.size() + kTemporaryMarker.size() ||
      entry.substr(0, target_name.size()) != target_name ||
      entry.substr(target_name.size(), kTemporaryMarker.size()) != kTemporaryMarker) {
    return false;
  }
  const std::string_view rest = entry.substr(target_name.size() + kTemporaryMarker.size());
  // Only the first dot splits the rest, so "4321.7.8" leaves the counter "7.8" and is refused.
  const size_t dot = rest.find('.');
  return dot != std::string_view::npos && AllDigits(rest.substr(dot + 1)) && ParsePid(rest.substr(0, dot), pid);
}

// A process of another user answers EPERM: it runs, so its file stays.
bool ProcessIsGone(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary files that writers which have ended left beside the
// target. Failing to list or remove them is no reason to refuse the write.
void SweepAbandonedTemporaries(const std::string& target) {
  const std::string target_name = NameOf(target);
  DIR* folder = opendir(FolderOf(target).c_str());
  if (folder == nullptr) return;
  // Entries are checked and removed relative to the open folder, so they are never looked up again
  // by path.
  const int folder_fd = dirfd(folder);
  while (const dirent* entry = readdir(folder)) {
    pid_t writer = 0;
    // Only this target's temporaries whose writer answers ESRCH are candidates; this process's own
    // files are never swept.
    if (!TemporaryWriter(entry->d_name, target_name, &writer) || !ProcessIsGone(writer)) continue;
    struct stat status;
    // AT_SYMLINK_NOFOLLOW lets only a regular file itself be removed, never a link or folder that
    // happens to carry a matching name.
    if (fstatat(folder_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
      unlinkat(folder_fd, entry->d_name, 0);
    }
  }
  closedir(folder);
}

bool WriteInPlace(const std::string& path, std::string_view bytes, ReplaceFileError* error) {
  // There is no O_CREAT here, because the caller has already seen that the target exists.
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Fail(error, ReplaceFileError::Step::kWriteInPlace, errno);
  const bool written = WriteAll(fd, bytes);
  // Saved now because close can overwrite errno.
  const int write_error = errno;
  // A failing close is reported with its own errno, even after a failed write.
  if (close(fd) != 0) return Fail(error, ReplaceFileError::Step::kWriteInPlace, errno);
  return written || Fail(error, ReplaceFileError::Step::kWriteInPlace, write_error);
}

// Opens a new file beside `path` that no one else uses. The name carries our
// pid, so that a later writer can tell whether the file's writer still runs.
int CreateTemporaryBeside(const std::string& path, mode_t mode, std::string& temporary) {
  // Shared by all threads, so two threads of one process never build the same name.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + std::string(kTemporaryMarker) + std::to_string(getpid()) + "." + std::to_string(counter++);
    // O_EXCL refuses an existing name, so another writer's file or a leftover is never reused; the
    // umask reduces `mode`.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Any error but EEXIST ends the tries at once; after 100 taken names the result is -1 with
    // errno EEXIST.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Flushes the folder's entries so that the rename survives a crash; a failure here is ignored,
// since the content is already in place.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes, flushes and closes the temporary file; the failed step otherwise.
bool FillTemporary(int fd, std::string_view bytes, const struct stat* old_status, ReplaceFileError* error) {
  using Step = ReplaceFileError::Step;
  bool ok = WriteAll(fd, bytes) || Fail(error, Step::kWrite, errno);
  // Only an existing target's bits are copied (07777 keeps setuid, setgid and sticky); a new file
  // keeps the mode it got from open.
  ok = ok && (old_status == nullptr || fchmod(fd, old_status->st_mode & 07777) == 0 || Fail(error, Step::kKeepMode, errno));
  ok = ok && (fsync(fd) == 0 || Fail(error, Step::kFlush, errno));
  // The descriptor is always closed, but its failure is reported only when nothing failed before,
  // so the first error stays.
  if (close(fd) != 0 && ok) return Fail(error, Step::kClose, errno);
  return ok;
}

}  // namespace

std::string DescribeReplaceFileError(const ReplaceFileError& error) {
  using Step = ReplaceFileError::Step;
  const char* step = "no step failed";
  switch (error.step) {
    case Step::kNone: break;
    case Step::kTargetIsFolder: step = "the target is a folder"; break;
    case Step::kCreateTemporary: step = "creating the temporary file"; break;
    case Step::kWrite: step = "writing the temporary file"; break;
    case Step::kKeepMode: step = "giving the temporary file the target's mode"; break;
    case Step::kFlush: step = "flushing the temporary file"; break;
    case Step::kClose: step = "closing the temporary file"; break;
    case Step::kRename: step = "renaming the temporary file over the target"; break;
    case Step::kWriteInPlace: step = "writing the target in place"; break;
  }
  // No system call failed (kTargetIsFolder always carries EISDIR), so the step alone is the text.
  if (error.system_error == 0) return step;
  // This is a GNU C library call that returns the description without translation; for an unknown
  // number it gives null, and "error <n>" is used instead.
  const char* reason = strerrordesc_np(error.system_error);
  return std::string(step) + ": " + (reason != nullptr ? reason : "error " + std::to_string(error.system_error));
}

bool ReplaceFileContent(const std::string& path, std::string_view bytes, mode_t new_file_mode,
                        ReplaceFileError* error) {
  const std::string target = ResolveLink(path);
  struct stat old_status;
  // A failing stat is taken to mean a new file, which then gets new_file_mode.
  const bool existed = stat(target.c_str(), &old_status) == 0;
  if (existed && S_ISDIR(old_status.st_mode)) return Fail(error, ReplaceFileError::Step::kTargetIsFolder, EISDIR);
  // Renaming over a device or pipe would replace the node itself, not feed it.
  if (existed && !S_ISREG(old_status.st_mode)) return WriteInPlace(target, bytes, error);

  SweepAbandonedTemporaries(target);
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, new_file_mode, temporary);
  if (fd < 0) return Fail(error, ReplaceFileError::Step::kCreateTemporary, errno);
  bool ok = FillTemporary(fd, bytes, existed ? &old_status : nullptr, error);
  // rename is atomic only within one file system, which is why the temporary is created beside the
  // target.
  ok = ok && (std::rename(temporary.c_str(), target.c_str()) == 0 || Fail(error, ReplaceFileError::Step::kRename, errno));
  if (!ok) {
    // After any failure the temporary is removed, and the target has not been touched.
    unlink(temporary.c_str());
    return false;
  }
  SyncFolder(FolderOf(target));
  // On success the caller's error is reset to kNone with errno 0.
  if (error != nullptr) *error = ReplaceFileError{};
  return true;
}

}  // namespace platform
