#include "engine/file_list.h"

#include <json/json.h>

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/answer_lists.h"
#include "framework/path/relative_path.h"
#include "framework/text/json_text_scan.h"
#include "platform/free_memory.h"

namespace engine {
namespace {

using framework::json_text::IsBlank;
using framework::json_text::SkipBlanksAndComments;
using framework::json_text::ValueEnd;

constexpr size_t kMaxAddressBytes = 4096;

FileListResult Refuse(ErrorCode error, std::string why) {
  FileListResult result;
  result.error = error;
  result.why = std::move(why);
  return result;
}

// JsonCpp 1.9.5, wording the error of a text whose last byte is a carriage
// return, reads the byte after the text: a string's terminator is that byte.
bool ParseStrictJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// The answer's error code as the program's repository service reads it: a
// number (a real truncated), true as 1, anything else as 0.
int64_t AnswerErrorCode(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (value.type() == Json::realValue) return value.asDouble() == 0.0 ? 0 : 1;
  if (value.isIntegral()) return value.isInt64() ? value.asInt64() : 1;
  return 0;
}

// The members of one file element, as the tree or the text gives them.
struct ElementMembers {
  std::string_view path;
  std::string_view url;
  std::string_view sha256;
  bool compressed = false;
  uint64_t size = 0;
  uint64_t uncompressed_size = 0;
};

// Checks one element's members; `why` tells the log what is wrong with it.
bool CheckEntry(const ElementMembers& members, FileRoot root, FileEntry& entry, std::string& why) {
  entry.root = root;
  if (!NormalizeRelativePath(members.path, entry.path)) {
    why = "file path refused: " + std::string(members.path);
    return false;
  }
  entry.url = std::string(members.url);
  if (!IsFetchableAddress(entry.url)) {
    why = "file address refused for " + entry.path;
    return false;
  }
  if (!ReadSha256Text(members.sha256, entry.sha256)) {
    why = "file sha256 is not 64 lower-case hex digits for " + entry.path;
    return false;
  }
  if (members.size > kMaxListedBytes || members.uncompressed_size > kMaxListedBytes) {
    why = "file size beyond 2^53 bytes for " + entry.path;
    return false;
  }
  entry.compressed = members.compressed;
  entry.size = members.size;
  entry.uncompressed_size = members.uncompressed_size;
  if (!entry.compressed && entry.size != entry.uncompressed_size) {
    why = "plain file with two different sizes: " + entry.path;
    return false;
  }
  return true;
}

std::string_view TextOf(const Json::Value& value) {
  const char* begin = nullptr;
  const char* end = nullptr;
  return value.getString(&begin, &end) ? std::string_view(begin, static_cast<size_t>(end - begin)) : std::string_view();
}

// Reads one element from its tree.
bool ReadEntry(const Json::Value& element, FileRoot root, FileEntry& entry, std::string& why) {
  if (!element.isObject()) {
    why = "file element is not an object";
    return false;
  }
  const Json::Value& path = element["path"];
  const Json::Value& url = element["url"];
  const Json::Value& sha256 = element["sha256"];
  const Json::Value& compressed = element["compressed"];
  const Json::Value& size = element["repository_size"];
  const Json::Value& uncompressed = element["repository_uncompress_size"];
  if (!path.isString() || !url.isString() || !sha256.isString() || !compressed.isBool() || !size.isUInt64() ||
      !uncompressed.isUInt64() || size.type() == Json::realValue || uncompressed.type() == Json::realValue) {
    why = "file element has a missing or mistyped member";
    return false;
  }
  ElementMembers members;
  members.path = TextOf(path);
  members.url = TextOf(url);
  members.sha256 = TextOf(sha256);
  members.compressed = compressed.asBool();
  members.size = size.asUInt64();
  members.uncompressed_size = uncompressed.asUInt64();
  return CheckEntry(members, root, entry, why);
}

// A text without escapes at `at` (its opening quote); moves past it.
bool ReadPlainText(std::string_view text, size_t& at, std::string_view& value) {
  const size_t close = text.find('"', at + 1);
  if (close == std::string_view::npos) return false;
  value = text.substr(at + 1, close - at - 1);
  if (value.find('\\') != std::string_view::npos) return false;
  at = close + 1;
  return true;
}

// A whole number without a sign, fraction, exponent or leading zero at `at`;
// moves past it.
bool ReadPlainNumber(std::string_view text, size_t& at, uint64_t& number) {
  const size_t start = at;
  number = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
    ++at;
  }
  if (at == start || (text[start] == '0' && at - start > 1)) return false;
  return at >= text.size() || (text[at] != '.' && text[at] != 'e' && text[at] != 'E');
}

// The usual element read straight from its text (an object from `{` to
// `}`), without a tree: its members' values are texts without escapes, true,
// false or whole numbers, and each member the engine reads is there once
// with a value of its kind. Anything else is left to the reader (false),
// which also says what is wrong; what this takes, the reader takes alike.
bool ReadPlainElement(std::string_view text, ElementMembers& members) {
  constexpr std::string_view kNames[] = {
      "path", "url", "sha256", "compressed", "repository_size", "repository_uncompress_size"};
  unsigned seen = 0;
  size_t at = 1;
  const auto skip = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  for (;;) {
    skip();
    std::string_view name;
    if (at >= text.size() || text[at] != '"' || !ReadPlainText(text, at, name)) return false;
    skip();
    if (at >= text.size() || text[at] != ':') return false;
    ++at;
    skip();
    int member = -1;
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) {
      if (name == kNames[i]) member = i;
    }
    if (member >= 0) {
      if ((seen & (1u << member)) != 0) return false;
      seen |= 1u << member;
    }
    if (at >= text.size()) return false;
    if (text[at] == '"') {
      std::string_view value;
      if (!ReadPlainText(text, at, value) || member > 2) return false;
      if (member >= 0) (member == 0 ? members.path : member == 1 ? members.url : members.sha256) = value;
    } else if (text.compare(at, 4, "true") == 0 || text.compare(at, 5, "false") == 0) {
      const bool value = text[at] == 't';
      if (member >= 0 && member != 3) return false;
      if (member == 3) members.compressed = value;
      at += value ? 4 : 5;
    } else if (text[at] >= '0' && text[at] <= '9') {
      uint64_t value = 0;
      if (!ReadPlainNumber(text, at, value) || (member >= 0 && member < 4)) return false;
      if (member == 4) members.size = value;
      if (member == 5) members.uncompressed_size = value;
    } else {
      return false;
    }
    skip();
    if (at >= text.size()) return false;
    if (text[at] == '}') break;
    if (text[at] != ',') return false;
    ++at;
  }
  return at + 1 == text.size() && seen == (1u << std::size(kNames)) - 1;
}

// Reads the JSON array of objects `text` one element at a time, so that only
// one element's tree exists at once: the tree of a whole list takes about
// 1.2 KB a file, the files read from it a tenth of that. What is between the
// elements is read as the lenient reader reads it (blanks, comments, a comma
// before the closing bracket); an element that is not an object refuses the
// list, as it would in the tree.
bool ReadFileElements(std::string_view text, FileRoot root, std::vector<FileEntry>& files, std::string& why) {
  why = "cos_repo_files is not a JSON array text";
  size_t at = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  SkipBlanksAndComments(text, at);
  if (at >= text.size() || text[at] != '[') return false;
  ++at;
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (bool first = true;; first = false) {
    SkipBlanksAndComments(text, at);
    if (at < text.size() && text[at] == ']') break;
    if (!first) {
      if (at >= text.size() || text[at] != ',') return false;
      ++at;
      SkipBlanksAndComments(text, at);
      if (at < text.size() && text[at] == ']') break;  // a comma before the end
    }
    if (at >= text.size()) return false;
    if (text[at] != '{') {
      why = "file element is not an object";
      return false;
    }
    const size_t end = ValueEnd(text, at);
    if (end == std::string_view::npos) return false;
    FileEntry entry;
    ElementMembers members;
    if (ReadPlainElement(text.substr(at, end - at), members)) {
      if (!CheckEntry(members, root, entry, why)) return false;
    } else {
      Json::Value element;
      if (!reader->parse(text.data() + at, text.data() + end, &element, nullptr)) return false;
      if (!ReadEntry(element, root, entry, why)) return false;
    }
    files.push_back(std::move(entry));
    at = end;
  }
  ++at;
  SkipBlanksAndComments(text, at);
  if (at != text.size()) return false;
  why.clear();
  return true;
}

// The "cos_repo_files" text of `info`: decoded in the answer's text when it
// was split out of it (the tree then holds ""), else as the tree holds it.
std::optional<std::string_view> ListText(const Json::Value& info, const std::optional<std::string_view>& split_out) {
  if (!info.isObject()) return std::nullopt;
  const Json::Value& text = info["cos_repo_files"];
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!text.isString() || !text.getString(&begin, &end)) return std::nullopt;
  if (split_out) return split_out;
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// Appends the files of one "cos_repo_files" text; false refuses the list.
bool ReadFileArray(const std::optional<std::string_view>& text, FileRoot root, std::vector<FileEntry>& files,
                   std::string& why) {
  if (!text) {
    why = "cos_repo_files is not a JSON array text";
    return false;
  }
  return ReadFileElements(*text, root, files, why);
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A file in the staging folder would be deleted with it, and one named like
// an inflated file's temporary would be overwritten by it.
bool IsReservedPath(const std::string& game_relative) {
  size_t start = 0;
  while (start <= game_relative.size()) {
    size_t end = game_relative.find('/', start);
    if (end == std::string::npos) end = game_relative.size();
    const std::string_view component(game_relative.data() + start, end - start);
    if ((start == 0 && component == kStagingFolderName) || EndsWith(component, kInflateSuffix)) return true;
    start = end + 1;
  }
  return false;
}

// The launcher's folder lies inside the game's, so two elements may name the
// same file through different roots; the comparison uses the game-relative
// form with the launcher's files below "launcher/". (The list holds the
// game's files first.)
bool HasRefusedFile(const std::vector<FileEntry>& files, std::string& why) {
  std::unordered_set<std::string_view> game_paths, launcher_paths;
  game_paths.reserve(files.size());
  for (const FileEntry& entry : files) {
    const bool game = entry.root == FileRoot::kGame;
    const std::string key = game ? entry.path : "launcher/" + entry.path;
    if (IsReservedPath(key)) {
      why = "file path is kept for the engine's own use: " + key;
      return true;
    }
    const bool twice = game ? !game_paths.insert(entry.path).second
                            : game_paths.count(key) > 0 || !launcher_paths.insert(entry.path).second;
    if (twice) {
      why = "file listed twice: " + key;
      return true;
    }
  }
  return false;
}

// The number of elements of a list text, to make room for them at once (a
// vector that grows holds its old and new room together for a moment).
size_t CountElements(const std::optional<std::string_view>& text) {
  if (!text) return 0;
  const std::string_view list = *text;
  size_t count = 0;
  size_t at = list.find('{');
  while (at != std::string_view::npos) {
    const size_t object_end = ValueEnd(list, at);
    if (object_end == std::string_view::npos) break;
    ++count;
    at = list.find('{', object_end);
  }
  return count;
}

FileListResult ReadAnswer(std::string& body) {
  const AnswerLists lists = SplitAnswerLists(body);
  if (lists.outcome == AnswerLists::Outcome::kInvalid) {
    return Refuse(kErrorRepositoryAnswer, "repository answer is not a JSON object");
  }
  const bool split = lists.outcome == AnswerLists::Outcome::kSplit;
  Json::Value root;
  const bool parsed = ParseStrictJson(split ? lists.rest : body, root);
  if (!split) {
    // The tree holds all that is read from here on: the text's pages go
    // back to the system before the files are read out of the tree.
    body.clear();
    body.shrink_to_fit();
    platform::ReturnFreeMemory();
  }
  if (!parsed || !root.isObject()) return Refuse(kErrorRepositoryAnswer, "repository answer is not a JSON object");
  const Json::Value& result = root["result"];
  if (!result.isObject()) return Refuse(kErrorRepositoryAnswer, "repository answer has no result object");
  if (const int64_t error_code = AnswerErrorCode(result["error_code"]); error_code != 0) {
    return Refuse(kErrorRepositoryAnswer, "repository answered error code " + std::to_string(error_code));
  }
  const Json::Value& version_info = root["version_info"];
  if (!version_info.isObject() || version_info.empty()) {
    return Refuse(kErrorRepositoryAnswer, "repository answer has no version_info");
  }
  const bool has_launcher = root.isMember("launcher_version_info");
  const Json::Value& launcher_info = root["launcher_version_info"];
  const std::optional<std::string_view> game_text = ListText(version_info, lists.game);
  const std::optional<std::string_view> launcher_text = ListText(launcher_info, lists.launcher);
  FileListResult out;
  out.files.reserve(CountElements(game_text) + (has_launcher ? CountElements(launcher_text) : 0));
  if (!ReadFileArray(game_text, FileRoot::kGame, out.files, out.why)) {
    return Refuse(kErrorFileListRefused, "game files: " + out.why);
  }
  if (has_launcher &&
      (!launcher_info.isObject() || !ReadFileArray(launcher_text, FileRoot::kLauncher, out.files, out.why))) {
    return Refuse(kErrorFileListRefused, "launcher files: " + (out.why.empty() ? "not an object" : out.why));
  }
  // Neither the tree nor the text is needed for the last checks.
  Json::Value().swap(root);
  body.clear();
  body.shrink_to_fit();
  if (HasRefusedFile(out.files, out.why)) return Refuse(kErrorFileListRefused, out.why);
  out.files.shrink_to_fit();
  return out;
}

}  // namespace

bool NormalizeRelativePath(std::string_view path, std::string& normalized) {
  return framework::NormalizeRelativePath(path, normalized);
}

bool IsFetchableAddress(std::string_view url) {
  if (url.size() > kMaxAddressBytes) return false;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  auto starts_with = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts_with("http://") || starts_with("https://");
}

FileListResult ReadRepositoryAnswer(std::string body) {
  try {
    return ReadAnswer(body);
  } catch (const std::exception& e) {
    return Refuse(kErrorRepositoryAnswer, std::string("repository answer unreadable: ") + e.what());
  }
}

}  // namespace engine
