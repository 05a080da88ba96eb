#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/record_file.h"
#include "engine/staging_folder.h"
#include "platform/folder_handle.h"

// The verified-file record: one file in the staging folder naming the
// staging files whose size and SHA-256 were found to match the list, so that
// a later session (a retry, or a run after the process was killed) neither
// fetches nor hashes them again. It takes the place of a rename per file:
// a verified file stays under its staging name until it is moved into place.
//
// Its text: the line kVerifiedRecordHeader, then one line per file
//   <staging key> <bytes> <inode> <modification time in ns>
// of the staging file as it was hashed. A file counts as verified only while
// it is still that file (the same inode, size and time, a file of the user's
// own with one name); one changed since is hashed again. Lines may be
// written a little after the hash (Flush): a process killed before loses
// only the saving of a hash.
namespace engine {

inline constexpr std::string_view kVerifiedRecordName = "verified-files";
inline constexpr std::string_view kVerifiedRecordHeader = "skiffet verified files 1";

class VerifiedRecord {
 public:
  VerifiedRecord();
  VerifiedRecord(const VerifiedRecord&) = delete;
  VerifiedRecord& operator=(const VerifiedRecord&) = delete;

  // Reads the record of `staging`; none, or one that cannot be read, is empty.
  void Load(const StagingFolder& staging);
  // Whether the staging file `key`, described by `facts`, is one the record
  // says was verified.
  bool Holds(std::string_view key, const platform::EntryFacts& facts) const;
  // Drops what Load read (once every listed file was looked up).
  void ForgetLoaded();
  // Notes that the staging file `key` was verified as `facts` describe it;
  // written at the next Flush.
  void Add(std::string_view key, const platform::EntryFacts& facts);
  // Writes what was added since the last flush; false with `why` when the
  // record cannot be written.
  bool Flush(const StagingFolder& staging, std::string& why);
  void Close() { file_.Close(); }

 private:
  struct Facts {
    uint64_t size = 0;
    uint64_t inode = 0;
    int64_t modified_ns = 0;
  };

  RecordFile file_;
  std::unordered_map<std::string, Facts> loaded_;
  std::string kept_lines_;  // the loaded lines, when the file must be written anew
  std::string pending_;     // added lines not written yet
};

}  // namespace engine
