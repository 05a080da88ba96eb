#include "app/services/repo_answer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>

#include <json/reader.h>

#include "app/services/listed_files.h"
#include "framework/reflection/json_codecs.h"

namespace app {
namespace {

// The member `name` of `object`, or null when `object` is not an object or
// lacks it. The library's own lookups throw on values of other kinds.
const Json::Value* Member(const Json::Value& object, const char* name) {
  if (!object.isObject()) return nullptr;
  return object.find(name, name + std::char_traits<char>::length(name));
}

std::string TextMember(const Json::Value& object, const char* name) {
  const Json::Value* member = Member(object, name);
  return member != nullptr && member->isString() ? member->asString() : std::string();
}

// A text member as it stands in the tree, without a copy; empty when missing.
std::string_view TextView(const Json::Value& object, const char* name) {
  const Json::Value* member = Member(object, name);
  const char* begin = nullptr;
  const char* end = nullptr;
  if (member == nullptr || !member->isString() || !member->getString(&begin, &end)) return std::string_view();
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// Comments allowed and any root, as the answer's embedded documents are read.
bool ParseLenient(std::string_view text, Json::Value& out) {
  try {
    Json::Reader reader(Json::Features::all());
    return reader.parse(text.data(), text.data() + text.size(), out, false);
  } catch (const std::exception&) {
    return false;
  }
}

// A size: integers of either width, a real truncated, true as 1. Negative or
// out-of-range numbers and anything else read as a missing member: 0.
uint64_t SizeValue(const Json::Value* value) {
  if (value == nullptr) return 0;
  if (value->isBool()) return value->asBool() ? 1 : 0;
  if (value->isUInt64()) return value->asUInt64();
  if (value->isIntegral()) return 0;  // negative
  if (value->isDouble()) {
    const double real = value->asDouble();
    if (real >= 0 && real < 18446744073709551616.0) return static_cast<uint64_t>(real);
  }
  return 0;
}

// The error code as a 32-bit number; anything that does not fit reads as missing.
int32_t ErrorCode(const Json::Value* value) {
  if (value == nullptr) return 0;
  if (value->isBool()) return value->asBool() ? 1 : 0;
  if (value->isInt()) return value->asInt();
  if (value->isIntegral()) return 0;
  if (value->isDouble()) {
    const double real = std::trunc(value->asDouble());
    if (real >= std::numeric_limits<int32_t>::min() && real <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(real);
    }
  }
  return 0;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

void AddSizes(const Json::Value& file, RepoAnswer& answer) {
  answer.total_size = SaturatingAdd(answer.total_size, SizeValue(Member(file, "repository_size")));
  answer.total_uncompress_size =
      SaturatingAdd(answer.total_uncompress_size, SizeValue(Member(file, "repository_uncompress_size")));
}

// Adds the sizes of the files that the text `files` lists; false when the text
// is not JSON.
bool AddFileSizes(std::string_view files, RepoAnswer& answer) {
  // The usual list is read an element at a time: as one tree it would take
  // about 1 KB a file. Anything else is read again as one tree.
  const uint64_t total_before = answer.total_size, unpacked_before = answer.total_uncompress_size;
  if (ForEachListedFile(files, [&answer](const Json::Value& file) { AddSizes(file, answer); })) return true;
  answer.total_size = total_before;
  answer.total_uncompress_size = unpacked_before;
  Json::Value list;
  if (!ParseLenient(files, list)) return false;
  if (!list.isArray()) return true;
  for (const Json::Value& file : list) AddSizes(file, answer);
  return true;
}

void ReadKeyFile(const Json::Value& source, RepoAnswer& answer) {
  const Json::Value* info = Member(source, "key_file_info");
  if (info == nullptr) return;
  Json::Value list;
  if (!info->isString() || !ParseLenient(TextView(source, "key_file_info"), list)) return;
  if (!list.isArray() || list.empty()) return;
  const Json::Value* path = Member(list[0u], "path");
  if (path != nullptr && path->isString()) answer.key_file_path = path->asString();
}

// The game id text: a decimal number that must start with a digit; beyond 64
// bits it reads as the largest value.
uint64_t GameIdValue(const std::string& text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  errno = 0;
  return std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace

bool ParseJsonText(const std::string& text, Json::Value& out) {
  if (text.empty()) return false;
  try {
    // No comments, an object or array root, nothing after it; a repeated
    // member keeps its last value as the lenient readers do.
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["rejectDupKeys"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, nullptr)) return false;
    out.swap(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

RepoAnswer ReadRepoAnswer(const std::string& body, const std::function<int32_t()>& is_for_launcher) {
  RepoAnswer answer;
  Json::Value root;
  if (!ParseJsonText(body, root)) return answer;
  const Json::Value* result = Member(root, "result");
  if (result == nullptr) return answer;
  const int32_t for_launcher = is_for_launcher();
  answer.ret = ErrorCode(Member(*result, "error_code"));
  if (answer.ret != 0) return answer;

  answer.outcome = RepoAnswer::Outcome::kIncomplete;
  const Json::Value* version_info = Member(root, "version_info");
  if (version_info == nullptr || ((version_info->isObject() || version_info->isArray()) && version_info->empty())) {
    return answer;
  }
  answer.game_id = GameIdValue(TextMember(*version_info, "game_id"));
  framework::json_get_int(Json::Value(TextMember(*version_info, "branch_id")), answer.branch_id);
  answer.version_id = TextMember(*version_info, "version_id");
  if (!AddFileSizes(TextView(*version_info, "cos_repo_files"), answer)) return answer;
  if (for_launcher != 0) ReadKeyFile(*version_info, answer);

  if (const Json::Value* launcher = Member(root, "launcher_version_info")) {
    if (const Json::Value* files = Member(*launcher, "cos_repo_files"); files != nullptr && files->isString()) {
      AddFileSizes(TextView(*launcher, "cos_repo_files"), answer);
    }
    if (for_launcher == 0) ReadKeyFile(*launcher, answer);
  }
  answer.outcome = RepoAnswer::Outcome::kGood;
  return answer;
}

}  // namespace app
