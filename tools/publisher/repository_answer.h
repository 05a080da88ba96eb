#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.h>

#include "tools/publisher/demo_game.h"

// The repository-information service: the request body it takes and the
// answer it gives. The answer's "version_info" lists the game's files and
// "launcher_version_info" the launcher's; in both, "cos_repo_files" and
// "key_file_info" are JSON texts inside the answer. Each file element holds
// "path", "url", "sha256", "compressed", "repository_size" (bytes served)
// and "repository_uncompress_size" (bytes installed).
namespace publisher {

struct RepositoryIdentity {
  uint64_t game_id = 55555;
  int32_t branch_id = 1;
  std::string version_id = "1.0.0.1";
};

// `base_url` is "http://127.0.0.1:<port>" (or https), without a final '/'.
std::string BuildRepositoryAnswer(const DemoGame& game, const RepositoryIdentity& identity,
                                  const std::string& base_url);

// The answer to a request whose body is not a request for this game: an
// error code other than 0 and why. Empty when the body is a good request.
struct RequestRefusal {
  int error_code = 0;
  std::string message;
};
RequestRefusal CheckRepositoryRequest(std::string_view body, const RepositoryIdentity& identity);

// {"result":{"error_code":N,"error_msg":"..."}}
std::string BuildErrorAnswer(const RequestRefusal& refusal);

// Compact JSON text of a value, non-ASCII kept as UTF-8.
std::string CompactJson(const Json::Value& value);

// Parses `text` strictly (no comments, one root, nothing after it); false
// for anything else, also where the reader would throw.
bool ParseStrictJson(std::string_view text, Json::Value& out);

}  // namespace publisher
