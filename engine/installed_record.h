#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/file_list.h"
#include "engine/record_file.h"
#include "engine/sha256_digest.h"
#include "engine/staging_folder.h"
#include "platform/folder_handle.h"

// The installed-file record: one file in the staging folder, appended to
// before each verified file is moved into place, so that a later session (a
// retry, or a run after the process was killed) moves and fetches only what
// is not in place yet. It is written without a flush to the disk per file
// (10,000 small files must stay fast): after a system crash or a power loss
// it promises no more than the file system kept, and the check of inode,
// size and time is all that stands between a damaged file and the next run.
// The contents of an installed file are not read again.
//
// Its text: the line kInstalledRecordHeader, then one line per file
//   <g|l> <installed bytes> <sha256> <inode> <modification time in ns> <path>
// (root "g" for the game's folder, "l" for the launcher's; the path as
// listed, which holds no control character). A line cut short, or not of
// this form, is skipped; a later line for the same file replaces an earlier
// one. A record with a line cut short is written anew before it is appended
// to, so that the cut line never joins a later one.
namespace engine {

inline constexpr std::string_view kInstalledRecordName = "installed-files";
inline constexpr std::string_view kInstalledRecordHeader = "skiffet installed files 1";

struct InstalledFile {
  FileRoot root = FileRoot::kGame;
  std::string path;       // relative to its root, as listed
  uint64_t size = 0;      // installed bytes
  Sha256Digest sha256{};  // of the installed bytes, as listed
  uint64_t inode = 0;     // of the file moved into place
  int64_t modified_ns = 0;
};

std::string InstalledRecordLine(const InstalledFile& file);
// The files of a record's text, in the order of their lines.
std::vector<InstalledFile> ParseInstalledRecord(std::string_view text);

// True when the file on disk, described by `facts`, is still the one the
// record describes: the same regular file of the user's (inode), with the
// same size and modification time. A file replaced, changed or cut since is not.
bool IsStillInPlace(const InstalledFile& file, const platform::EntryFacts& facts);

class InstalledRecord {
 public:
  InstalledRecord();
  InstalledRecord(const InstalledRecord&) = delete;
  InstalledRecord& operator=(const InstalledRecord&) = delete;

  // Reads the record of `staging`; none, or one that cannot be read, is empty.
  void Load(const StagingFolder& staging);
  // The record of `entry` when it holds one with the listed size and SHA-256.
  const InstalledFile* Find(const FileEntry& entry) const;
  // Drops what Load read once the files in place are known: appending needs
  // none of it, and it is a line's worth of memory per file.
  void ForgetLoaded();
  // Appends the line of `file` (the first time, after writing the record anew
  // when it is not of our form or ends in a line cut short); false with `why`
  // when it cannot be written.
  bool Append(const StagingFolder& staging, const InstalledFile& file, std::string& why);
  // Appends several lines (InstalledRecordLine's) with one write, as Append.
  bool AppendLines(const StagingFolder& staging, std::string_view lines, std::string& why);
  // Closes the record's file (before the staging folder is removed).
  void Close() { file_.Close(); }

 private:
  RecordFile file_;
  std::map<std::pair<FileRoot, std::string>, InstalledFile> files_;
  // The lines to keep when the record must be written anew; empty when it
  // can be appended to as it is.
  std::string kept_lines_;
};

}  // namespace engine
