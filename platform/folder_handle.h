#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Files and folders reached through an open folder, one name at a time, so
// that a link someone placed in a folder we write to is never followed: a
// folder below an open one is opened without following a link, and files
// are created, opened, renamed and deleted relative to the open folder.
namespace platform {

// The permission bits this program gives what it creates where others may
// look: the umask still applies, and others are never given write access
// (a umask of 002 keeps a group setup working; 000 makes nothing writable by
// everyone).
inline constexpr mode_t kSharedFolderMode = 0775;
inline constexpr mode_t kSharedFileMode = 0664;
inline constexpr mode_t kOthersWrite = 02;

// What the system says about one entry itself (a link is not followed).
struct EntryFacts {
  bool exists = false;
  bool regular = false;  // a regular file
  bool folder = false;
  bool own = false;  // owned by this process's user
  uint64_t links = 0;
  uint64_t size = 0;
  uint64_t allocated = 0;  // bytes of the disk it takes, room set aside beyond its end included
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_ns = 0;  // since the epoch
  mode_t mode = 0;          // permission bits
  int error = 0;            // errno when it could not be looked at (ENOENT: none there)

  // A regular file of this user's that no other name shares: one that may be
  // written to, continued or moved into place.
  bool OwnSingleFile() const { return regular && own && links == 1; }
  // Both describe the same entry: its name may have changed, what it is has not.
  bool SameEntry(const EntryFacts& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
};

class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // Opens the folder `path`, which may be reached through links: it is the
  // caller's own choice. With `create`, the folders missing on the way are
  // made (kSharedFolderMode). An invalid handle carries the errno.
  static FolderHandle Open(const std::string& path, bool create);
  // The folder `path` itself: the folders above it may be links, its last
  // name must be a real folder, as with Child (ENOTDIR otherwise).
  static FolderHandle OpenItself(const std::string& path);

  // A second handle of the same folder (invalid with the errno when none can be made).
  FolderHandle Duplicate() const;

  bool valid() const { return fd_ >= 0; }
  int error() const { return error_; }
  int fd() const { return fd_; }

  // The folder `name` in this one, made with `mode` when missing and
  // `create` is set. A link, a file or anything else there fails (ENOTDIR),
  // so the handle is always a real folder below this one. A folder made here
  // that holds something by the time it is opened is not the one made (the
  // made one was renamed away and another put at its name): EEXIST.
  FolderHandle Child(const std::string& name, bool create, mode_t mode = kSharedFolderMode) const;
  // The folder `relative` ('/' between names) below this one, walked one
  // folder at a time as Child does.
  FolderHandle Descend(std::string_view relative, bool create) const;

  EntryFacts Facts() const;  // of this folder
  EntryFacts Facts(const std::string& name) const;
  // The names of the entries in this folder ("." and ".." left out), in the
  // order the system gives them; empty when it cannot be read. One listing
  // tells which of many names are there without a look at each.
  std::vector<std::string> Names() const;

  // A new file `name` open for writing, never through a link: an entry that
  // is not a folder is deleted first (a link as itself), then the file is
  // created exclusively with `mode`. -1 with errno otherwise.
  int CreateNewFile(const std::string& name, mode_t mode) const;
  enum class Access { kRead, kAppend };
  // `name` open for reading or for writing at its end when it is a file of
  // the user's own that no other name shares (EntryFacts::OwnSingleFile); its
  // facts go to `facts`. -1 with errno otherwise (ELOOP for a link, EPERM for
  // anything else refused).
  int OpenOwnFile(const std::string& name, Access access, EntryFacts* facts = nullptr) const;

  // Renames `name` of this folder to `new_name` of `to` (never following a
  // link at either end; a link at the target is replaced as itself).
  bool Rename(const std::string& name, const FolderHandle& to, const std::string& new_name) const;
  // Deletes the entry `name` unless it is a folder (a link as itself).
  bool Remove(const std::string& name) const;
  bool SetMode(mode_t mode) const;
  // Gives the file `name` the permission bits `mode`; false unless it is a
  // regular file of the user's own.
  bool SetFileMode(const std::string& name, mode_t mode) const;

 private:
  explicit FolderHandle(int fd, int error) : fd_(fd), error_(error) {}
  // The folder `name` this handle has just made, opened.
  FolderHandle MadeChild(const std::string& name) const;

  int fd_ = -1;
  int error_ = 0;
};

// Facts of an open file.
EntryFacts FactsOf(int fd);
EntryFacts FactsOf(std::FILE* file);

// A stream over `fd` (fopen's `mode` letters, which must fit how it was
// opened); the descriptor is closed when no stream can be made.
std::FILE* StreamOf(int fd, const char* mode);
// Empties the file of a stream opened for appending; writing goes on at its
// start.
bool EmptyStream(std::FILE* file);
// Gives the file of `file` the permission bits `mode`.
bool SetStreamMode(std::FILE* file, mode_t mode);

}  // namespace platform
