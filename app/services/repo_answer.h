#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <json/value.h>

namespace app {

// What one answer of the repository service says, read with the rules of the
// service (missing or malformed members read as missing, never as a fault).
struct RepoAnswer {
  enum class Outcome {
    kRefused,     // not JSON, no "result", or an error code: only the respond goes out
    kIncomplete,  // no usable "version_info" or file list: nothing goes out
    kGood,        // the record is replaced
  };
  Outcome outcome = Outcome::kRefused;
  int32_t ret = 0;  // the answer's error code; 0 when it had none
  uint64_t game_id = 0;
  int32_t branch_id = 0;
  std::string version_id;
  uint64_t total_size = 0;             // saturates instead of wrapping
  uint64_t total_uncompress_size = 0;  // saturates instead of wrapping
  // The key file's path as the answer gives it, unchecked.
  std::optional<std::string> key_file_path;
};

// Strict parse of an answer: not empty, no comments, an object or array root.
// The library's exceptions count as a failed parse.
bool ParseJsonText(const std::string& text, Json::Value& out);

// Reads `body`. `is_for_launcher` is asked only once the answer has passed its
// error code: not 0 takes the key file from "version_info", 0 from
// "launcher_version_info".
RepoAnswer ReadRepoAnswer(const std::string& body, const std::function<int32_t()>& is_for_launcher);

}  // namespace app
