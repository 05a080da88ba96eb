// The repository answer as the download engine reads it: whatever it accepts
// must be a list of safe relative paths, http or https addresses and sizes a
// file may have; the file lists it decodes inside the answer's text are
// exactly what the strict reader makes of them, and it refuses the answer
// exactly when that reader would.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/answer_lists.h"
#include "engine/file_list.h"
#include "fuzz_files.h"

namespace {

bool Safe(const std::string& path) {
  std::string again;
  return engine::NormalizeRelativePath(path, again) && again == path && path.find('\\') == std::string::npos;
}

bool ParseStrict(std::string_view text, Json::Value& root) {
  try {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

// The list text the strict reader finds in `root` under `info`, if any.
bool TreeList(const Json::Value& root, const char* info, std::string& text) {
  if (!root.isObject() || !root.isMember(info) || !root[info].isObject()) return false;
  const Json::Value& list = root[info]["cos_repo_files"];
  if (!list.isString()) return false;
  text = list.asString();
  return true;
}

void CheckSplit(std::string_view input) {
  std::string text(input);
  const engine::AnswerLists lists = engine::SplitAnswerLists(text);
  if (lists.outcome == engine::AnswerLists::Outcome::kNotFound) {
    if (text != input) std::abort();
    return;
  }
  Json::Value whole;
  const bool whole_parsed = ParseStrict(input, whole);
  if (lists.outcome == engine::AnswerLists::Outcome::kInvalid) {
    if (whole_parsed) std::abort();
    return;
  }
  Json::Value rest;
  if (ParseStrict(lists.rest, rest) != whole_parsed) std::abort();
  if (!whole_parsed) return;
  std::string list;
  for (const auto& [info, split] : {std::pair("version_info", lists.game), {"launcher_version_info", lists.launcher}}) {
    if (split && (!TreeList(whole, info, list) || list != *split)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const engine::FileListResult list = engine::ReadRepositoryAnswer(std::string(FuzzBytes(data, size)));
  if (list.error != engine::kErrorNone && !list.files.empty()) std::abort();
  for (const engine::FileEntry& entry : list.files) {
    if (!Safe(entry.path) || !engine::IsFetchableAddress(entry.url)) std::abort();
    if (!entry.compressed && entry.size != entry.uncompressed_size) std::abort();
    if (entry.size > engine::kMaxListedBytes || entry.uncompressed_size > engine::kMaxListedBytes) std::abort();
  }
  CheckSplit(FuzzBytes(data, size));
  return 0;
}
