// The repository answer as the download engine reads it: whatever it accepts
// must be a list of safe relative paths, http or https addresses and sizes a
// file may have; the file lists it decodes inside the answer's text are
// exactly what the strict reader makes of them, and it refuses the answer
// exactly when that reader would. The input is also taken as a file list
// text inside an answer of the usual form: read one element at a time, it is
// taken or refused as the lenient reader takes or refuses the whole list,
// and what is taken holds exactly the tree's values.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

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

// The lenient reader as the engine reads a list text with it: JsonCpp's
// default settings, nothing after the value.
bool ParseLenient(std::string_view text, Json::Value& root) {
  try {
    Json::CharReaderBuilder builder;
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

// `text` as a JSON string literal.
std::string Literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      literal += "\\u00";
      literal += kHex[(c >> 4) & 0xF];
      literal += kHex[c & 0xF];
    } else {
      literal += c;
    }
  }
  return literal + '"';
}

bool IsListedSize(const Json::Value& value) { return value.isUInt64() && value.type() != Json::realValue; }

// Whether the tree's element has every member the engine reads, each of its kind.
bool IsTypedElement(const Json::Value& element) {
  return element.isObject() && element["path"].isString() && element["url"].isString() &&
         element["sha256"].isString() && element["compressed"].isBool() && IsListedSize(element["repository_size"]) &&
         IsListedSize(element["repository_uncompress_size"]);
}

bool SameEntry(const Json::Value& element, const engine::FileEntry& entry) {
  std::string path;
  engine::Sha256Digest sha256{};
  return IsTypedElement(element) && engine::NormalizeRelativePath(element["path"].asString(), path) &&
         path == entry.path && element["url"].asString() == entry.url &&
         engine::ReadSha256Text(element["sha256"].asString(), sha256) && sha256 == entry.sha256 &&
         element["compressed"].asBool() == entry.compressed && element["repository_size"].asUInt64() == entry.size &&
         element["repository_uncompress_size"].asUInt64() == entry.uncompressed_size;
}

void CheckListText(std::string_view list) {
  const engine::FileListResult read = engine::ReadRepositoryAnswer(
      R"({"result": {"error_code": 0}, "version_info": {"cos_repo_files": )" + Literal(list) + "}}");
  Json::Value tree;
  if (!ParseLenient(list, tree) || !tree.isArray()) {
    if (read.error == engine::kErrorNone) std::abort();
    return;
  }
  if (read.error == engine::kErrorNone) {
    if (read.files.size() != tree.size()) std::abort();
    for (Json::ArrayIndex i = 0; i < tree.size(); ++i) {
      if (!SameEntry(tree[i], read.files[i])) std::abort();
    }
    return;
  }
  // Refused although the reader takes the list: only for what an element holds.
  if (read.error != engine::kErrorFileListRefused || read.why.find("not a JSON array text") != std::string::npos) {
    std::abort();
  }
  if (read.why.find("not an object") != std::string::npos || read.why.find("mistyped") != std::string::npos) {
    bool typed = true;
    for (const Json::Value& element : tree) typed = typed && IsTypedElement(element);
    if (typed) std::abort();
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
  CheckListText(FuzzBytes(data, size));
  return 0;
}
