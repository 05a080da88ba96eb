#include "engine/file_list.h"

#include <json/json.h>

#include <memory>
#include <set>
#include <utility>

#include "framework/path/relative_path.h"

namespace engine {
namespace {

constexpr size_t kMaxAddressBytes = 4096;

FileListResult Refuse(ErrorCode error, std::string why) {
  FileListResult result;
  result.error = error;
  result.why = std::move(why);
  return result;
}

// JsonCpp 1.9.5, wording the error of a text whose last byte is a carriage
// return, reads the byte after the text: a string's terminator is that byte.
bool ParseJson(const std::string& text, bool strict, Json::Value& out) {
  Json::CharReaderBuilder builder;
  if (strict) Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

bool IsLowerHex(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The answer's error code as the program's repository service reads it: a
// number (a real truncated), true as 1, anything else as 0.
int64_t AnswerErrorCode(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (value.type() == Json::realValue) return value.asDouble() == 0.0 ? 0 : 1;
  if (value.isIntegral()) return value.isInt64() ? value.asInt64() : 1;
  return 0;
}

// Reads one element; `why` tells the log what is wrong with it.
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
  entry.root = root;
  if (!NormalizeRelativePath(path.asString(), entry.path)) {
    why = "file path refused: " + path.asString();
    return false;
  }
  entry.url = url.asString();
  if (!IsFetchableAddress(entry.url)) {
    why = "file address refused for " + entry.path;
    return false;
  }
  entry.sha256 = sha256.asString();
  if (!IsLowerHex(entry.sha256, 64)) {
    why = "file sha256 is not 64 lower-case hex digits for " + entry.path;
    return false;
  }
  entry.compressed = compressed.asBool();
  entry.size = size.asUInt64();
  entry.uncompressed_size = uncompressed.asUInt64();
  if (!entry.compressed && entry.size != entry.uncompressed_size) {
    why = "plain file with two different sizes: " + entry.path;
    return false;
  }
  return true;
}

// Appends the files of one "cos_repo_files" text; false refuses the list.
bool ReadFileArray(const Json::Value& info, FileRoot root, std::vector<FileEntry>& files, std::string& why) {
  const Json::Value& text = info["cos_repo_files"];
  Json::Value list;
  if (!text.isString() || !ParseJson(text.asString(), false, list) || !list.isArray()) {
    why = "cos_repo_files is not a JSON array text";
    return false;
  }
  for (const Json::Value& element : list) {
    FileEntry entry;
    if (!ReadEntry(element, root, entry, why)) return false;
    files.push_back(std::move(entry));
  }
  return true;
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
// form with the launcher's files below "launcher/".
bool HasRefusedFile(const std::vector<FileEntry>& files, std::string& why) {
  std::set<std::string> seen;
  for (const FileEntry& entry : files) {
    const std::string key = entry.root == FileRoot::kGame ? entry.path : "launcher/" + entry.path;
    if (IsReservedPath(key)) {
      why = "file path is kept for the engine's own use: " + key;
      return true;
    }
    if (!seen.insert(key).second) {
      why = "file listed twice: " + key;
      return true;
    }
  }
  return false;
}

FileListResult ReadAnswer(const std::string& body) {
  Json::Value root;
  if (!ParseJson(body, true, root) || !root.isObject()) {
    return Refuse(kErrorRepositoryAnswer, "repository answer is not a JSON object");
  }
  const Json::Value& result = root["result"];
  if (!result.isObject()) return Refuse(kErrorRepositoryAnswer, "repository answer has no result object");
  if (const int64_t error_code = AnswerErrorCode(result["error_code"]); error_code != 0) {
    return Refuse(kErrorRepositoryAnswer, "repository answered error code " + std::to_string(error_code));
  }
  const Json::Value& version_info = root["version_info"];
  if (!version_info.isObject() || version_info.empty()) {
    return Refuse(kErrorRepositoryAnswer, "repository answer has no version_info");
  }
  FileListResult out;
  if (!ReadFileArray(version_info, FileRoot::kGame, out.files, out.why)) {
    return Refuse(kErrorFileListRefused, "game files: " + out.why);
  }
  if (root.isMember("launcher_version_info")) {
    const Json::Value& launcher_info = root["launcher_version_info"];
    if (!launcher_info.isObject() || !ReadFileArray(launcher_info, FileRoot::kLauncher, out.files, out.why)) {
      return Refuse(kErrorFileListRefused, "launcher files: " + (out.why.empty() ? "not an object" : out.why));
    }
  }
  if (HasRefusedFile(out.files, out.why)) return Refuse(kErrorFileListRefused, out.why);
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

FileListResult ReadRepositoryAnswer(const std::string& body) {
  try {
    return ReadAnswer(body);
  } catch (const std::exception& e) {
    return Refuse(kErrorRepositoryAnswer, std::string("repository answer unreadable: ") + e.what());
  }
}

}  // namespace engine
