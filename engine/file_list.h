#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_error_codes.h"
#include "engine/sha256_digest.h"

// The repository's answer as the engine reads it: the root's "result" and
// "version_info" (and the optional "launcher_version_info"), whose
// "cos_repo_files" is a JSON text parsed a second time on its own, one element
// at a time. Each of its elements is one file:
//   "path"                        text: relative, '/' between components
//   "url"                         text: absolute http or https address
//   "sha256"                      text: 64 lower-case hex digits, of the file
//                                 as installed (its uncompressed content)
//   "compressed"                  bool: stored zlib-compressed
//   "repository_size"             number: bytes as stored (and fetched)
//   "repository_uncompress_size"  number: bytes as installed
// A size above kMaxListedBytes is malformed. One unsafe or malformed element
// refuses the whole list, and so does one
// that names a place the engine keeps for itself (kStagingFolderName, or a
// name ending in kInflateSuffix).
namespace engine {

// The engine's working folder inside the install folder, removed when the
// installation is complete.
inline constexpr const char kStagingFolderName[] = ".skiffet-staging";
// A compressed file is inflated beside its target under its name and this.
inline constexpr const char kInflateSuffix[] = ".skiffet-inflate";

// The largest size a file may be listed with: 8 PiB, more than any disk
// holds, and the last integer a JSON number keeps exactly in a double.
inline constexpr uint64_t kMaxListedBytes = uint64_t{1} << 53;

enum class FileRoot { kGame, kLauncher };

struct FileEntry {
  FileRoot root = FileRoot::kGame;
  bool compressed = false;
  std::string path;  // relative, safe, '/' between components
  std::string url;
  Sha256Digest sha256{};
  uint64_t size = 0;               // stored bytes
  uint64_t uncompressed_size = 0;  // installed bytes
};

struct FileListResult {
  ErrorCode error = kErrorNone;
  std::string why;  // for the log when error is not kErrorNone
  std::vector<FileEntry> files;
};

// Reads the whole answer body, which it frees as soon as the answer's tree
// holds what it needs (hand it over with std::move). Never throws. A string
// rather than a view: the JSON reader may look at the byte after the text
// (see file_list.cpp).
FileListResult ReadRepositoryAnswer(std::string body);

// The relative path with backslashes turned into '/', or false when it is
// empty, absolute, holds a ".", ".." or empty component, or a control
// character (framework/path/relative_path.h: the program checks the
// launcher's name by the same rule).
bool NormalizeRelativePath(std::string_view path, std::string& normalized);

// Whether `url` is an http or https address we fetch.
bool IsFetchableAddress(std::string_view url);

}  // namespace engine
