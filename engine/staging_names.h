#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_list.h"

// The names of the listed files in the staging folder. A file is fetched
// into "<key>.part" and stays under that name, once verified, until it is
// moved into place; the key changes when anything about the file changes, so
// that a partial file is only ever continued with the same content.
namespace engine {

inline constexpr std::string_view kPartialSuffix = ".part";
// A verified file of an engine that renamed each one after its hash: it is
// taken back as a partial file and hashed again.
inline constexpr std::string_view kOldVerifiedSuffix = ".done";

// The staging key of one listed file (40 lower-case hex digits).
std::string StagingKey(const FileEntry& entry);

// True for a name the engine gives a file of the staging folder: a partial
// or verified file ("<key>.part"), an older engine's verified file
// ("<key>.done"), or one of its records (`records`).
bool IsStagingFileName(std::string_view name, const std::vector<std::string_view>& records);

// The keys of a whole list, worked out once for the session (each is a hash
// of the file's listing).
class StagingNames {
 public:
  static constexpr size_t kKeyLength = 40;

  explicit StagingNames(const std::vector<FileEntry>& files);

  std::string_view Key(size_t index) const { return std::string_view(keys_).substr(index * kKeyLength, kKeyLength); }
  std::string Partial(size_t index) const { return std::string(Key(index)) + std::string(kPartialSuffix); }
  size_t size() const { return keys_.size() / kKeyLength; }

 private:
  std::string keys_;
};

}  // namespace engine
